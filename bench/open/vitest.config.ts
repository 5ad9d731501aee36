import { defineConfig } from "vitest/config";

// The opening benchmark runs on its own: npx vitest run --config bench/open/vitest.config.ts
export default defineConfig({
  test: {
    include: ["bench/open/**/*.bench.ts"],
    environment: "node",
    testTimeout: 1_200_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
