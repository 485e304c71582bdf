/*
 * Takes the current wall-clock time as fractional Unix seconds and converts it to a Date.
 */
#include "Date.hpp"

#include <chrono>

namespace oskel {

Date Date::now()
{
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return fromUnixTime(std::chrono::duration<double>(sinceEpoch).count());
}

} // namespace oskel
