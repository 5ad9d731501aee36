// One page session shared by a test file's tests, with the two-page letter
// document most of them start from.
import { afterAll, beforeAll } from "vitest";
import { LETTER, makePdf } from "./fixtures";
import { openPage, type PageSession } from "./harness";

export interface SharedSession extends PageSession {
  /** A document of two letter pages. */
  readonly twoPages: Uint8Array;
}

/** Opens a page session before the file's first test and closes it after its
 * last; the object returned stands for it from the first test on. */
export function sharedSession(): SharedSession {
  let live: { session: PageSession; twoPages: Uint8Array } | undefined;
  beforeAll(async () => {
    const session = await openPage();
    live = { session, twoPages: await makePdf([LETTER, LETTER]) };
  });
  afterAll(async () => {
    await live?.session.close();
  });
  const open = () => {
    if (!live) throw new Error("The page session is opened before the file's first test.");
    return live;
  };
  return {
    get browser() {
      return open().session.browser;
    },
    get page() {
      return open().session.page;
    },
    get host() {
      return open().session.host;
    },
    get refusals() {
      return open().session.refusals;
    },
    emit: (name, detail) => open().session.emit(name, detail),
    close: () => open().session.close(),
    get twoPages() {
      return open().twoPages;
    },
  };
}
