// libFuzzer entry for the stored records: whatever a store value holds, read
// as the history and the phone book read it (a JSON array of objects, each
// through fromJson). Besides memory and UB errors (and the stack, which deep
// nesting would overflow when a member is turned into text) it checks that a
// record read back from its own JSON is the same record.

#include "core/jsonutil.h"
#include "records/callrecord.h"
#include "records/contact.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>

using namespace tellwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<json::Json> value = json::parse(text);
    if (!value)
        return 0;
    const json::Json items = value->is_array() ? *value : json::Json::array({*value});
    for (const json::Json &item : items) {
        if (const std::optional<CallRecord> record = CallRecord::fromJson(item, now)) {
            const std::optional<CallRecord> again = CallRecord::fromJson(record->toJson(), now);
            if (!again || !(*again == *record))
                __builtin_trap();
        }
        if (const std::optional<Contact> contact = Contact::fromJson(item)) {
            const std::optional<Contact> again = Contact::fromJson(contact->toJson());
            if (!again || !(*again == *contact))
                __builtin_trap();
        }
    }
    return 0;
}
