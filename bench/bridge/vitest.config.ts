import { defineConfig } from "vitest/config";

// The bridge benchmark runs on its own, in the real program under Xvfb:
//   npx vitest run --config bench/bridge/vitest.config.ts
export default defineConfig({
  test: {
    include: ["bench/bridge/**/*.bench.ts"],
    environment: "node",
    testTimeout: 1_800_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
