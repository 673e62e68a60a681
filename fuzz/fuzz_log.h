// The event log of a fuzz target: keeps the lines the copy engine's texts write,
// without timestamps, so two runs over the same input can be compared.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/event_log.h"

namespace platix::fuzz {

class KeptLog final : public EventLog {
public:
    void WriteLine(std::string_view line) override { Lines.emplace_back(line); }
    std::string Timestamp() override { return {}; }

    std::vector<std::string> Lines;
};

}  // namespace platix::fuzz
