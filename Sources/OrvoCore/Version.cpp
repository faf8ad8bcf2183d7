/*
 * Fills a LibraryVersion from the ORVO_VERSION macros, without ever throwing.
 */
#include "OrvoCore/Version.hpp"

namespace OrvoCore {

LibraryVersion libraryVersion() noexcept {
    return {ORVO_VERSION_MAJOR, ORVO_VERSION_MINOR, ORVO_VERSION_PATCH, ORVO_VERSION_STRING};
}

}  // namespace OrvoCore
