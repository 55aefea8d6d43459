// The source folders are layers: a file includes its own folder and the
// folders below it, never one above (ARCHITECTURE.md). An upward include
// compiles fine, so only this test catches it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The root of the source tree, taken from the build definition VELMORA_SOURCE_DIR.
const fs::path kSourceDir = fs::path(VELMORA_SOURCE_DIR);

// Bottom first.
const std::vector<std::string> kLayers = {"base",     "searches", "indices", "fast_scenarios",
                                          "analysis", "ranks",    "app"};

// Returns the layer's position, bottom first, or -1 for a folder that is not a layer.
int layer_of(const std::string& folder) {
    for (std::size_t i = 0; i < kLayers.size(); ++i)
        if (kLayers[i] == folder) return static_cast<int>(i);
    return -1;
}

TEST(Layering, EveryProjectIncludeNamesItsFolderAndPointsDown) {
    // Captures only quoted includes; angle-bracket includes are never checked.
    const std::regex include_line(R"(^\s*#\s*include\s*"([^"]*)\")");
    std::vector<std::string> faults;
    for (const std::string& folder : kLayers) {
        const int own = layer_of(folder);
        bool any_source = false;
        // Not recursive: only files directly inside each layer folder are read.
        for (const auto& entry : fs::directory_iterator(kSourceDir / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            any_source = true;
            const std::string name = folder + "/" + entry.path().filename().string();
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch m;
                if (!std::regex_search(line, m, include_line)) continue;
                const std::string target = m[1];
                const std::string where = name + ":" + std::to_string(number) + ": " + target;
                // Uses the text before the first '/'. A name without a folder yields -1 unless the
                // whole name is a layer.
                const int below = layer_of(target.substr(0, target.find('/')));
                if (below < 0 || !fs::exists(kSourceDir / target))
                    faults.push_back(where + " (name the file from the top: folder/file)");
                else if (below > own)
                    faults.push_back(where + " (" + kLayers[below] + " is above " + folder + ")");
            }
        }
        // Fails if a layer folder holds no .h or .cpp file, so a wrong source root cannot pass by
        // reading nothing.
        EXPECT_TRUE(any_source) << "no source read in " << (kSourceDir / folder);
    }
    // Faults are collected first so that every bad include is reported in one run.
    for (const std::string& f : faults) ADD_FAILURE() << f;
}

}  // namespace
