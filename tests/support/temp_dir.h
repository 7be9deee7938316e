// A fresh host directory for one test, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace testing_support {

// Makes a uniquely named directory under the system's temporary directory and deletes the whole
// tree when the object goes. Paths given to the methods are relative and are joined to the
// directory by at(). Copying is deleted, so one object owns the directory and it is removed once.
// When the directory could not be made, path_ stays empty and the destructor does nothing.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tolvex-files-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real name after the call.
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        if (path_.empty()) return;
        std::error_code ec;
        // Tests take permissions away; give them back so that everything can go.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // is_directory follows links, so without the second test the target of a link outside
            // the tree would be changed. The permissions come before the increment that enters the
            // directory.
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(path_, ec);
    }

    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] std::string at(std::string_view relative) const {
        return path_ + "/" + std::string(relative);
    }

    // Writes a file (its directories made as needed).
    void write(std::string_view relative, std::string_view content) const {
        const std::filesystem::path p = at(relative);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    void mkdir(std::string_view relative) const {
        std::filesystem::create_directories(at(relative));
    }
    [[nodiscard]] std::string read(std::string_view relative) const {
        std::ifstream in(at(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    [[nodiscard]] bool exists(std::string_view relative) const {
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link counts as existing.
        return std::filesystem::exists(std::filesystem::symlink_status(at(relative), ec));
    }

  private:
    std::string path_;
};

}  // namespace testing_support
