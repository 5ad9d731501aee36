import { defineConfig } from "vitest/config";

// The fields benchmark runs on its own: npx vitest run --config bench/fields/vitest.config.ts
export default defineConfig({
  test: {
    include: ["bench/fields/**/*.bench.ts"],
    environment: "node",
    testTimeout: 1_200_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
