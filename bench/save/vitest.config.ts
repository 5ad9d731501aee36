import { defineConfig } from "vitest/config";

// The save benchmark runs on its own: npx vitest run --config bench/save/vitest.config.ts
export default defineConfig({
  test: {
    include: ["bench/save/**/*.bench.ts"],
    environment: "node",
    testTimeout: 1_200_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
