import { describe, it, expect } from "vitest";
import { launchApp, button } from "./driver";
describe("scratch", () => {
  it("drives dialogs", async () => {
    const app = await launchApp({ exe: "/tmp/scratch/fake.sh" });
    let t = Date.now();
    const lap = (s: string) => {
      console.log(s, Date.now() - t);
      t = Date.now();
    };
    try {
      await app.press(button("Open PDF…"));
      lap("press");
      await app.answerFileDialog("/tmp/scratch/wk.c", "open");
      lap("answer");
      console.log(await app.nextLine());
      await app.press(button("Open PDF…"));
      await app.cancelFileDialog();
      lap("cancel");
      console.log(await app.nextLine());
      await app.press(button("Save As…"));
      console.log("proposed", await app.proposedSaveName());
      lap("proposed");
      await app.answerFileDialog("/tmp/scratch/saved-x.pdf", "save");
      lap("save");
      console.log(await app.nextLine());
      const r = await app.close();
      console.log(r.code, r.leftovers);
      lap("close");
    } finally {
      await app.dispose();
    }
  });
});
