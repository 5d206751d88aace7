/*
 * Gives tests a uniquely named temporary folder that is removed together with its contents when
 * the object is destroyed. Tests can write, read, check and list files by relative name inside it.
 * IndexLine joins fields with the byte 0x01, and RecordLine uses it to build a twenty-field index
 * record in which only chosen positions are filled.
 */
#include "tests/test_folder.h"

#include <atomic>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace vellum::test {

ScratchDir::ScratchDir() {
    // The random_device value is combined with a process-wide atomic counter, so two folders made
    // in one run get different names even if the random value repeats.
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() /
            ("vellumtext-test-" + std::to_string(seed()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Owner rights are added back to the folder itself before removal. Errors are swallowed so the
    // destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::Folder() const {
    std::string folder = path_.string();
    folder.push_back(static_cast<char>(std::filesystem::path::preferred_separator));
    return folder;
}

void ScratchDir::Write(const std::string& name, std::string_view bytes) const {
    const std::filesystem::path file = path_ / name;
    // Names may hold subfolders, which are created first.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ScratchDir::Read(const std::string& name) const { return ReadFileBytes(path_ / name); }

bool ScratchDir::Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

// The std::set sorts the names, so the listing does not depend on directory order. Each name ends
// with a newline, and an empty folder gives "".
std::string ScratchDir::Listing(const std::string& sub) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_ / sub)) {
        names.insert(entry.path().filename().string());
    }
    std::string listing;
    for (const std::string& name : names) listing += name + "\n";
    return listing;
}

std::string IndexLine(std::initializer_list<std::string_view> fields) {
    std::string line;
    bool first = true;
    for (std::string_view field : fields) {
        // The separator goes only between fields: {"a","b"} gives "a\x01b", and an empty list
        // gives "".
        if (!first) line.push_back('\x01');
        line.append(field);
        first = false;
    }
    return line;
}

std::string RecordLine(std::string_view key, std::string_view file, std::string_view subject, std::string_view sender,
                       std::string_view recipients, std::string_view id, std::string_view bodyCharset,
                       std::string_view fieldCharset) {
    // Twenty fields: "0", key, file, subject, sender, recipients and id fill positions 0 to 6,
    // bodyCharset fills position 16, and fieldCharset fills position 19. All other fields are
    // empty.
    return IndexLine({"0", key, file, subject, sender, recipients, id,          "", "", "",
                      "",  "",  "",   "",      "",     "",         bodyCharset, "", "", fieldCharset});
}

std::string ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace vellum::test
