#include "data/remote/video/html_script_element.h"

#include <gumbo.h>

#include <memory>
#include <vector>

namespace qm {

namespace {

struct GumboOutputDeleter {
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

QString scriptText(const GumboElement& element) {
    QString text;
    for (unsigned i = 0; i < element.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA ||
            child->type == GUMBO_NODE_WHITESPACE)
            text += QString::fromUtf8(child->v.text.text);
    }
    return text;
}

} // namespace

QList<HtmlScriptElement> HtmlScriptElement::allIn(const QByteArray& html) {
    const std::unique_ptr<GumboOutput, GumboOutputDeleter> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, html.constData(), size_t(html.size())));
    QList<HtmlScriptElement> scripts;
    if (!output)
        return scripts;
    // Depth-first in document order, without recursion: pages nest deeply.
    std::vector<const GumboNode*> pending{output->root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboElement& element = node->v.element;
        if (element.tag == GUMBO_TAG_SCRIPT) {
            const GumboAttribute* id = gumbo_get_attribute(&element.attributes, "id");
            scripts.append({id ? QString::fromUtf8(id->value) : QString(), scriptText(element)});
            continue;
        }
        for (unsigned i = element.children.length; i > 0; --i)
            pending.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
    }
    return scripts;
}

std::optional<QString> jsonObjectAfter(const QString& script, const QString& marker) {
    const qsizetype at = script.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = script.indexOf(u'{', at + marker.size());
    if (start < 0)
        return std::nullopt;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = start; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
            continue;
        }
        if (c == u'"') {
            inString = true;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}' && --depth == 0) {
            return script.mid(start, i - start + 1);
        }
    }
    return std::nullopt;
}

} // namespace qm
