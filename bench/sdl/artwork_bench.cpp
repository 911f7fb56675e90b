// The window's own share of its first frame: painting the generated artwork.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "platform/sdl/sdl_artwork.h"

static void BM_PaintTableArtwork(benchmark::State& state) {
    SDL_Init(0);
    plat::Fonts fonts;
    for (auto& p : plat::paintTableArtwork(fonts)) SDL_FreeSurface(p.surface); // the fonts are open
    for (auto _ : state) {
        auto paintings = plat::paintTableArtwork(fonts);
        benchmark::DoNotOptimize(paintings.data());
        for (auto& p : paintings) SDL_FreeSurface(p.surface);
    }
    SDL_Quit();
}
BENCHMARK(BM_PaintTableArtwork)->Unit(benchmark::kMillisecond);
