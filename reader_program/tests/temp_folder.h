// A fresh folder below the system's temporary folder, removed with everything in it.
#ifndef KALVEROR_TESTS_TEMP_FOLDER_H
#define KALVEROR_TESTS_TEMP_FOLDER_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Owns the folder for its own lifetime, so anything using files in it should end first.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "kalveror")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        // mkdtemp replaces the six X in place with a unique ending, so it needs a writable buffer.
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    // A copy would remove the same folder a second time, while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps line ends as they are. A file that cannot be opened reads as empty text.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    // Replaces existing content. The temporary stream closes at the end of the statement, so the
    // text can be read back at once.
    std::ofstream(path, std::ios::binary) << text;
}

#endif
