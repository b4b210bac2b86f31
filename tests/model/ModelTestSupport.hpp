/*
 * Ties scratch files and the current directory to the lifetime of two objects, with plain helpers
 * for writing and reading whole files. TempDir makes its directory when constructed and deletes it
 * again when destroyed. A WorkingDirectory has to be declared after the TempDir it points into:
 * destruction runs in reverse order, so the process goes back to its old directory before the
 * scratch one is removed.
 */
#pragma once
// Helpers of the project model tests: a unique scratch directory per test and
// a working-directory switch that is undone afterwards.

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ModelTest {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        const char* base = std::getenv("TMPDIR");
        root = std::filesystem::path(base && *base ? base : "/tmp") /
               ("zv_model_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // Clears what an earlier process with the same id may have left behind.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    ~TempDir() {
        std::error_code ec;
        // Restore permissions a test may have removed, so everything can go.
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return root / name; }
    const std::filesystem::path& path() const { return root; }

private:
    std::filesystem::path root;
};

class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& dir) : previous(std::filesystem::current_path()) {
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~WorkingDirectory() {
        std::error_code ec;
        // The error_code form does not throw; an exception leaving a destructor would end the
        // program.
        std::filesystem::current_path(previous, ec);
    }

private:
    std::filesystem::path previous;
};

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    // A bare name such as "a.json" has an empty parent, and then there is nothing to create.
    if (!path.parent_path().empty()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readFile(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ModelTest
