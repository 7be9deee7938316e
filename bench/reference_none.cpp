/*
 * Reports that no reference exists, measuring nothing: callers test for the empty name or nullopt.
 */
#include "reference_terminal.h"

namespace bench {

std::string_view referenceName() {
    return {};
}

std::optional<double> referenceSeconds(std::string_view, int) {
    return std::nullopt;
}

}  // namespace bench
