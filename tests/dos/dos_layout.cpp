/*
 * Turns a symbol listing into the numbers of a DosLayout. The text is first parsed into a map by
 * name; heap and stack sizes are then differences of two symbol values, and record sizes come from
 * the size column. A missing symbol throws, so no half-filled layout is returned.
 */
#include "dos_layout.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

struct Symbol {
    unsigned long value = 0, size = 0;
};

// Lines of nm -S: "value size type name", or "value type name" for a
// symbol without a size.
std::map<std::string, Symbol> read_symbols(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::map<std::string, Symbol> symbols;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        // Blank lines and others of a different shape are passed over. A three-word line leaves
        // the size at 0.
        if (w.size() != 3 && w.size() != 4) continue;
        Symbol sym;
        sym.value = std::stoul(w[0], nullptr, 16);
        if (w.size() == 4) sym.size = std::stoul(w[1], nullptr, 16);
        symbols[w.back()] = sym;
    }
    return symbols;
}

}  // namespace

DosLayout read_dos_layout(const std::string& symbol_file) {
    std::map<std::string, Symbol> symbols = read_symbols(symbol_file);
    auto get = [&](const std::string& name) -> const Symbol& {
        auto found = symbols.find(name);
        if (found == symbols.end())
            throw std::runtime_error("no symbol " + name + " in " + symbol_file);
        return found->second;
    };
    DosLayout layout;
    layout.heap_bytes = get("__heap_end").value - get("__heap_start").value;
    layout.stack_bytes = get("__stack_top").value - get("__heap_end").value;
    // Here the symbol's own size is the answer, not its address.
    layout.tree_node = get("qv_size_tree_node").size;
    layout.path_link = get("qv_size_path_link").size;
    layout.level_mark = get("qv_size_level_mark").size;
    return layout;
}
