import { defineConfig } from "vitest/config";

// The history and journal benchmark runs on its own:
//   npx vitest run --config bench/history/vitest.config.ts
export default defineConfig({
  test: {
    include: ["bench/history/**/*.bench.ts"],
    environment: "node",
    testTimeout: 300_000,
    fileParallelism: false,
  },
});
