// Writes zip archives of deflated entries in memory, for tests and benchmarks that make their own .mqoz
// files (hostile ones too: several directory records may share one entry's data).
#pragma once

#include <string>
#include <vector>

namespace zip_writer {

struct File {
    std::string name;
    std::string data;
    std::vector<std::string> aliases;  // more directory records pointing at this entry's data
};

std::string archive(const std::vector<File>& files);

}  // namespace zip_writer
