// Running qv on the test machine as the oracle of a run on a real target: the
// drive made from a host folder as the target shows it, and what the run
// leaves for a test to compare the real run with.
#ifndef QV_TESTS_ORACLE_H
#define QV_TESTS_ORACLE_H

#include <stdint.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace oracle {

namespace fs = std::filesystem;

// The bytes of a host file; throws std::runtime_error when it cannot be read.
std::string read_host_file(const fs::path& path);

// An entry of a host directory as the target's drive shows it.
struct Listed {
    std::string name;  // on the drive
    fs::path host;
    bool dir;
    uint8_t attr;  // beyond directory or archive: hidden, say
};
// The entries of a host directory in the order the target's drive lists them.
using Lister = std::function<std::vector<Listed>(const fs::path& dir)>;
// Called with the drive-qualified path ("C:\" for the root) and the host path
// of each directory loaded.
using DirSeen = std::function<void(const std::string& dos, const fs::path& host)>;

// Copies the host folder into the test machine as the root of drive letter:
// each directory's entries in the order list gives, files with their
// contents (a file that is no regular file is empty).
void load_folder(const fs::path& host, char letter, const Lister& list, const DirSeen& seen = nullptr);

// The number of entries in the program's tree list now.
long tree_entries();

// Writes the tree file the run left in the root of drive letter to path, or
// removes path when the run left none.
void save_tree_file(char letter, const std::string& path);

// The command line of an oracle: options with and without a value; what
// follows "--" (or the first word that is no option) is left in rest.
class Args {
public:
    Args(int argc, char** argv) : argc_(argc), argv_(argv) {}
    // The next option, "" when there is none left.
    std::string next();
    // The value of the option last taken; throws when there is none.
    std::string value();
    std::vector<std::string> rest() const;

private:
    int argc_;
    char** argv_;
    int at_ = 1;
};

}  // namespace oracle

#endif
