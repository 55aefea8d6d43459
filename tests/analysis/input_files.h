/*
 * Builds the inputs for loading tests. scratchDir makes an empty directory under the system
 * temporary path, named after the running test and a counter. It writes files into that directory
 * and removes it on destruction. make_program turns a runSettings value into the long positional
 * argument list of the pelvaroProgram constructor. A scratchDir has to outlive every read of its
 * files.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "analysis/pelvaroProgram.h"

// Input files written by a test into a fresh directory, and an analysis object
// built over them.
namespace testing_support {

class scratchDir {
  public:
    // Outside a running test current_test_info is null and both name parts become "t". The static
    // counter keeps directories made within one test apart. Slashes from parameterized names would
    // make subdirectories, so each becomes an underscore.
    scratchDir() {
        static std::atomic<int> counter{0};
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("velmora_") + (info ? info->test_suite_name() : "t") + "_" +
                           (info ? info->name() : "t") + "_" + std::to_string(counter++);
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        path_ = std::filesystem::temp_directory_path() / name;
        // Clears any directory left under the same name, so every file starts absent.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~scratchDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    scratchDir(const scratchDir&) = delete;
    scratchDir& operator=(const scratchDir&) = delete;

    std::string write(const std::string& name, const std::string& bytes) const {
        std::string file = (path_ / name).string();
        // Binary mode passes the bytes through unchanged, so line ends, form feeds and byte order
        // marks reach the reader exactly as a test wrote them.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    // Builds a path inside the directory without creating the file, for tests that need a file
    // that cannot be opened.
    std::string missing(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

enum class conType { distances, probabilities, links };

// The defaults describe a run over distances; each test changes only the fields it exercises.
struct runSettings {
    conType type = conType::distances;
    bool selNL = true, selPC = false, selBC = false;
    float confAdj = 100.0f, confProbDist = 1000.0f, confProbProb = 0.5f, pcHeur = 0.0f;
    bool allPairs = false, nodeTypes = false;
    bool linkRemoval = false, linkImprovement = false, linkChange = false;
    float maxValue = -1.0f;
    float landArea = 0.0f;
};

inline std::unique_ptr<pelvaroProgram> make_program(const std::string& nodes,
                                                    const std::string& cons,
                                                    const runSettings& s = {}) {
    // Exactly one of the three type flags is true, chosen by s.type, and every argument without a
    // field here is passed as false.
    return std::make_unique<pelvaroProgram>(
        s.type == conType::distances, s.type == conType::probabilities, s.type == conType::links,
        false, false, false, false, false, s.selNL, false, false, false, s.selPC, s.selBC, false,
        false, nodes, cons, s.confAdj, s.confProbDist, s.confProbProb, s.pcHeur, false, false,
        s.allPairs, s.nodeTypes, s.linkRemoval, s.linkImprovement, s.maxValue, s.linkChange,
        s.landArea, false);
}

}  // namespace testing_support
