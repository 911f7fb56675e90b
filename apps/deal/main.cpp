// Prints the deal of each seed given: tableau piles and stock, bottom to top.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/headless/headless_engine.h"
#include "table/game_script.h"

namespace {
void printPile(const Pile& p) {
    std::string line = p.getPileName() + ":";
    for (const Card* c : p.cards) line += " " + c->notation();
    std::puts(line.c_str());
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: deal SEED...\n");
        return 2;
    }
    auto dir = std::filesystem::temp_directory_path() / ("deal-" + std::to_string(::getpid()));
    int status = 0;
    {
        plat::HeadlessEngine engine(dir.string());
        GameScript gs(engine);
        gs.createPiles();
        gs.generateCards();
        for (int i = 1; i < argc; ++i) {
            char* end = nullptr;
            long v = std::strtol(argv[i], &end, 10);
            if (!*argv[i] || *end || v < INT32_MIN || v > INT32_MAX) {
                std::fprintf(stderr, "deal: not a seed: %s\n", argv[i]);
                status = 2;
                continue;
            }
            gs.resetGame(static_cast<int32_t>(v), false);
            std::printf("seed %ld\n", v);
            for (auto& t : gs.tablePile) printPile(*t);
            printPile(*gs.deckPile);
        }
    }
    std::filesystem::remove_all(dir);
    return status;
}
