#pragma once

// The parsed form of one SOAP message, shared by the values read from it.
#include "platform/XmlDocument.h"

#include <string_view>
#include <unordered_map>

namespace tramelo {

class SoapWire {
public:
    explicit SoapWire(QByteArray bytes, const char *what = "reply") : xml(std::move(bytes), what, true) {}

    XmlDocument xml;
    // Elements by their id attribute.
    std::unordered_map<std::string_view, pugi::xml_node_struct *> ids;

    // The element an href names ("#id"); empty when there is none.
    pugi::xml_node target(std::string_view href) const
    {
        if (href.starts_with('#'))
            href.remove_prefix(1);
        const auto it = ids.find(href);
        return it == ids.end() ? pugi::xml_node() : pugi::xml_node(it->second);
    }
};

} // namespace tramelo
