// The photo and the timed steps the paper-removal benchmarks run in the page,
// in headless Chromium and in the program alike.

/** Makes the photo in the page and keeps it as window.photo (a File): a 4000 x
 * 3000 JPEG of off-white paper under a shadow, grain, and blue ink. */
export const MAKE_PHOTO = `
  const width = 4000, height = 3000;
  const canvas = new OffscreenCanvas(width, height);
  const c = canvas.getContext("2d");
  const shade = c.createLinearGradient(0, 0, width, height);
  shade.addColorStop(0, "rgb(238, 232, 220)");
  shade.addColorStop(1, "rgb(170, 165, 158)");
  c.fillStyle = shade;
  c.fillRect(0, 0, width, height);
  c.strokeStyle = "rgb(25, 40, 140)";
  c.lineCap = "round";
  c.lineJoin = "round";
  c.lineWidth = 14;
  c.beginPath();
  for (let i = 0; i <= 600; i++) {
    const x = 700 + i * 4.2;
    const y = 1500 + 380 * Math.sin(i / 23) * Math.cos(i / 71);
    if (i === 0) c.moveTo(x, y);
    else c.lineTo(x, y);
  }
  c.stroke();
  const pixels = c.getImageData(0, 0, width, height);
  let noise = 7;
  for (let i = 0; i < pixels.data.length; i += 4) {
    noise = (noise * 1103515245 + 12345) >>> 0;
    const grain = ((noise >>> 16) % 13) - 6;
    pixels.data[i] += grain;
    pixels.data[i + 1] += grain;
    pixels.data[i + 2] += grain;
  }
  c.putImageData(pixels, 0, 0);
  const blob = await canvas.convertToBlob({ type: "image/jpeg", quality: 0.9 });
  window.photo = new File([blob], "photo.jpg", { type: "image/jpeg" });
  return blob.size;`;

/** Opens the Sign panel's Picture way (a document is open). */
export const OPEN_PICTURE_WAY = `
  document.getElementById("sign-btn").click();
  for (let i = 0; !document.querySelector("dialog.sign-panel[data-ready='true']"); i++) {
    if (i > 400) throw new Error("the Sign panel did not open");
    await new Promise((ok) => setTimeout(ok, 50));
  }
  [...document.querySelectorAll(".sign-tabs [role=tab]")].find((t) => t.textContent === "Picture").click();
  return true;`;

export interface Take {
  ms: number;
  /** Until the picture as it came is ready to place too. */
  allRead: number;
  /** The longest task on the page's thread (Chromium's long tasks), or null. */
  longest: number | null;
  /** The longest the page's thread did not run a 4-ms timer, past its 4 ms. */
  stall: number;
  size: number[];
}

/** Chooses the photo and times it until the picture without its paper shows. */
export const TAKE = `
  const input = document.querySelector(".sign-panel input[type=file]");
  const after = document.querySelector(".sign-panel img.sign-checkered");
  after.removeAttribute("src");
  let longest = null;
  let watch = null;
  if (PerformanceObserver.supportedEntryTypes.includes("longtask")) {
    longest = 0;
    watch = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) longest = Math.max(longest, e.duration);
    });
    watch.observe({ type: "longtask" });
  }
  let stall = 0;
  let last = performance.now();
  const ticking = setInterval(() => {
    const now = performance.now();
    stall = Math.max(stall, now - last - 4);
    last = now;
  }, 4);
  const shown = new Promise((ok) =>
    new MutationObserver((_, o) => {
      if (after.getAttribute("src")) (o.disconnect(), ok());
    }).observe(after, { attributes: true, attributeFilter: ["src"] }),
  );
  const files = new DataTransfer();
  files.items.add(window.photo);
  const t0 = performance.now();
  input.files = files.files;
  input.dispatchEvent(new Event("change", { bubbles: true }));
  await shown;
  const ms = performance.now() - t0;
  const panel = input.closest(".sign-way");
  while (panel.hasAttribute("aria-busy")) await new Promise((ok) => setTimeout(ok, 5));
  const allRead = performance.now() - t0;
  await after.decode().catch(() => {});
  await new Promise((ok) => setTimeout(ok, 50));
  clearInterval(ticking);
  watch?.disconnect();
  return { ms, allRead, longest, stall, size: [after.naturalWidth, after.naturalHeight] };`;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

/** The benchmark's lines for `runs`. */
export function summary(engine: string, bytes: number, runs: Take[]): string {
  const longest = runs.map((r) => r.longest).filter((x): x is number => x !== null);
  return [
    `${engine}, the Sign panel's Picture way.`,
    `A 4000 x 3000 JPEG photo (${(bytes / 1e6).toFixed(1)} MB), ${runs.length} runs: ms from the file`,
    "chosen to the picture without its paper shown (target <= 1000, off the page's thread),",
    "then until the picture with its paper is ready to place too; and the page's thread",
    "meanwhile: its longest task, and the longest a 4-ms timer waited.",
    `runs: ${runs.map((r) => r.ms.toFixed(0)).join(", ")}`,
    `all read: ${runs.map((r) => r.allRead.toFixed(0)).join(", ")}`,
    `median ${median(runs.map((r) => r.ms)).toFixed(0)} ms; longest page-thread task ` +
      `${longest.length ? `${Math.max(...longest).toFixed(0)} ms` : "not reported by this engine"}; ` +
      `longest timer wait ${Math.max(...runs.map((r) => r.stall)).toFixed(0)} ms; ` +
      `kept at ${runs[0]!.size.join(" x ")} px`,
  ].join("\n");
}
