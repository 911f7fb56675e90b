// Prints the deal of each seed given: tableau piles and stock, bottom to top.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless_engine.h"
#include "platform/text.h"
#include "table/game_script.h"

namespace {
// Follows the order of p.cards, first to last; an empty pile still gets its line, with just the
// name and the colon.
void printPile(const Pile& p) {
    std::string line = p.getPileName() + ":";
    for (const Card* c : p.cards) line += " " + c->notation();
    std::puts(line.c_str());
}

int usage(FILE* f, int status) {
    std::fprintf(f,
                 "usage: deal SEED...\n"
                 "  prints the deal of each seed (-2147483648 to 2147483647): one line per tableau\n"
                 "  pile, bottom to top, then the stock; a face-down card is in parentheses\n"
                 "       deal --help\n");
    return status;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(stderr, 2);
    std::vector<std::optional<int32_t>> seeds;
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") return usage(stdout, 0);
        std::string why;
        // A bad seed is stored as an empty optional and skipped later, so one mistake does not
        // stop the others: "5 x 7" complains about x, deals 5 and 7, and exits with 2.
        seeds.push_back(plat::parseNumber<int32_t>(a, INT32_MIN, INT32_MAX, &why));
        if (!seeds.back()) {
            std::fprintf(stderr, "deal: not a seed: %s\n", why.c_str());
            status = 2;
        }
    }
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    // The error_code forms report a missing folder through ec instead of throwing.
    if (ec || !std::filesystem::is_directory(tmp, ec)) {
        const char* t = std::getenv("TMPDIR");
        std::fprintf(stderr, "deal: no folder for temporary files (TMPDIR=%s): %s\n", t ? t : "", ec ? ec.message().c_str() : "not a folder");
        return 1;
    }
    // The process id keeps runs at the same time out of each other's folder.
    auto dir = tmp / ("deal-" + std::to_string(::getpid()));
    {
        // The inner block ends the engine and the game before their folder is deleted below.
        plat::HeadlessEngine engine(dir.string());
        GameScript gs(engine);
        // Piles and cards are made once; resetGame then reuses them for each seed.
        gs.createPiles();
        gs.generateCards();
        for (const auto& seed : seeds) {
            if (!seed) continue;
            gs.resetGame(*seed, false);
            std::printf("seed %d\n", static_cast<int>(*seed));
            for (auto& t : gs.tablePile) printPile(*t);
            printPile(*gs.deckPile);
        }
    }
    // A failed clean-up lands in ec and leaves the exit status alone.
    std::filesystem::remove_all(dir, ec);
    return status;
}
