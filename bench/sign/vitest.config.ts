import { defineConfig } from "vitest/config";

// The signing benchmarks run on their own: npx vitest run --config bench/sign/vitest.config.ts
export default defineConfig({
  test: {
    include: ["bench/sign/**/*.bench.ts"],
    environment: "node",
    testTimeout: 1_200_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
