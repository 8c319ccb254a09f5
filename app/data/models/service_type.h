#pragma once

#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

// The kinds of push service a device can be reached through.
enum class ServiceTypeEnum { googlePushService, huaweiPushService, pushedPushService };

// Wire texts of an enumeration: the forward table as written, and the value-to-text table built
// from it on first use and kept.
template <typename T> class EnumValues {
public:
    explicit EnumValues(std::vector<std::pair<QString, T>> map)
        : m_map(std::move(map)) {}

    const std::vector<std::pair<QString, T>> &map() const { return m_map; }

    std::optional<T> value(const QString &text) const {
        for (const auto &[t, v] : m_map)
            if (t == text)
                return v;
        return std::nullopt;
    }

    // When two texts name the same value, the later one wins.
    const std::map<T, QString> &reverse() const {
        std::call_once(m_reverseBuilt, [this] {
            for (const auto &[t, v] : m_map)
                m_reverse[v] = t;
        });
        return m_reverse;
    }

private:
    std::vector<std::pair<QString, T>> m_map;
    mutable std::map<T, QString> m_reverse;
    mutable std::once_flag m_reverseBuilt;
};

// "fcm", "hpk", "pushed".
extern const EnumValues<ServiceTypeEnum> serviceEnumValues;

} // namespace qv
