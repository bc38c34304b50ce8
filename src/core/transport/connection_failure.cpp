/*
 * Turns a bridge failure into text for the user: a switch on the cause picks the detail line, and
 * connection_failure_text puts the general message on a line above it.
 */
#include "core/transport/connection_failure.h"

#include "core/messages.h"

namespace qvr {

std::string connection_failure_detail(const BridgeFailure& failure) {
    switch (failure.cause()) {
        case LinkFailure::PermissionDenied:
            return "Permission denied on the port: on Linux, join the dialout group (then log in "
                   "again) or install the package's device rule 60-qvr62471.rules.";
        case LinkFailure::PortBusy:
            return "The port is in use by another program: close it and try again.";
        case LinkFailure::NoSuchPort:
            return "No such port: the adapter is unplugged or the port name is wrong.";
        case LinkFailure::Unplugged:
            return "The adapter was unplugged.";
        case LinkFailure::WriteStalled:
            // The 2 s here and in the next two cases is plain text, not taken from a setting, so a
            // changed timeout needs these messages changed by hand.
            return "The adapter took no bytes within 2 s: unplug it and plug it in again.";
        case LinkFailure::NoReply:
            return "No reply from the bridge within 2 s: is the kit powered, and is this the "
                   "right port?";
        case LinkFailure::PartialReply:
            return "Only part of a reply came from the bridge, then nothing for 2 s: check the "
                   "cable and the kit's power.";
        case LinkFailure::StrayBytes:
            return "The registers could not be read reliably: unexpected bytes on the line, also "
                   "on a second try. Nothing was written from them; check that no other program "
                   "uses the port and try again.";
        // PortError has no fixed sentence and shows the failure's own text instead. Without a
        // default label, compilers that warn about unhandled enumerators will point at this switch
        // when a new cause is added.
        case LinkFailure::PortError:
            break;
    }
    return std::string("Port error: ") + failure.what();
}

std::string connection_failure_text(const BridgeFailure& failure) {
    return std::string(ERROR_I2C_NOT_CONNECTED) + "\n" + connection_failure_detail(failure);
}

}  // namespace qvr
