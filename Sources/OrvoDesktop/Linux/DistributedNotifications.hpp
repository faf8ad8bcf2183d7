#pragma once
// Notices between the user's processes as signals on the session bus: every notice is
// the signal "Posted" of the interface below, from the object path below, with the
// notice's name and its details as a dictionary of variants (sa{sv}). A notice is handed
// to observers only when its sender runs as the same user as this process (asked of the
// bus for each sender; a sender that left the bus before the answer is refused).
//
// From a shell:  gdbus emit --session --object-path /io/nimbrel/orvo/DistributedNotifications
//                  --signal io.nimbrel.orvo.DistributedNotifications.Posted NAME "{'key': <'text'>}"
// (such a short-lived sender may be gone before it can be checked; a sender that stays on
// the bus for a moment is delivered reliably).
#include "OrvoDesktop/Linux/SessionBus.hpp"
#include "OrvoRuntime/Platform.hpp"

#include <memory>
#include <optional>
#include <string>

namespace OrvoRuntime::Linux {

class DistributedNotifications final : public OrvoRuntime::DistributedNotifications {
public:
    static constexpr const char* interfaceName = "io.nimbrel.orvo.DistributedNotifications";
    static constexpr const char* signalName = "Posted";
    static constexpr const char* objectPath = "/io/nimbrel/orvo/DistributedNotifications";
    // Deeper details than this are not sent (nor read).
    static constexpr int maxDepth = 32;

    // Without a bus, posting and observing are logged no-ops.
    DistributedNotifications(std::shared_ptr<SessionBus> bus, ServiceLog log);
    ~DistributedNotifications() override;

    // `userInfoJson` must be a JSON object (its values: texts, numbers, booleans, null,
    // arrays and objects); anything else is not sent (logged).
    void post(const std::string& name, const std::string& userInfoJson = "{}") override;
    // Notices of this name from senders of this user, on the main context, in the order
    // they were sent; the details as a JSON object.
    ObservationToken observe(const std::string& name,
                             std::function<void(const std::string& userInfoJson)> received) override;

    // The dictionary a JSON object becomes on the bus, and back; exposed for tests and
    // the fuzzer. Absent when the text is not such an object.
    static std::optional<std::string> variantTextForJson(const std::string& userInfoJson);
    static std::optional<std::string> jsonForVariantText(const std::string& variantText);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace OrvoRuntime::Linux
