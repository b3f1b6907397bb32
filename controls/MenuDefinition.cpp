/*
 * Reads menu and toolbar texts into lists a caller can walk in order. A menu text becomes a tree
 * of nodes line by line, while a stack of pointers remembers which pop-ups are still open; the
 * finished tree is then written out depth first. One bad line rejects the whole text, so the
 * caller gets a complete result or nothing. Toolbars have no nesting and go straight into a list
 * of numbers.
 */
#include "controls/MenuDefinition.h"

#include <QStringList>

#include <memory>

namespace {

// Owns its children by value. MF_END is not kept here, because the last item of a level is known
// only once the level is complete; Flatten() adds it.
struct Node {
    unsigned flags = 0;
    int command = 0;
    QString text;
    std::vector<Node> children;
};

// Splits a statement into words and quoted texts; false on an unterminated quote.
bool Tokenize(const QString& line, QStringList& words, std::vector<bool>& quoted)
{
    int i = 0;
    const int n = line.size();
    while (i < n) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        if (line[i] == QLatin1Char('"')) {
            QString text;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = line[i++];
                if (c == QLatin1Char('"')) {
                    closed = true;
                    break;
                }
                // A backslash at the very end of the line has nothing to escape and is taken as
                // text; the quote is then still open and the line fails.
                if (c == QLatin1Char('\\') && i < n) {
                    const QChar e = line[i++];
                    text += e == QLatin1Char('t') ? QChar(QLatin1Char('\t')) : e;
                } else {
                    text += c;
                }
            }
            if (!closed)
                return false;
            words << text;
            quoted.push_back(true);
            continue;
        }
        const int start = i;
        // A quote also ends a bare word, so ITEM 5"Open" splits into ITEM, 5 and Open.
        while (i < n && !line[i].isSpace() && line[i] != QLatin1Char('"'))
            ++i;
        words << line.mid(start, i - start);
        quoted.push_back(false);
    }
    return true;
}

// Writes each node before its children. A lone pop-up File with Open and Exit gives File with
// MF_POPUP and MF_END (0x90), Open with 0 and Exit with 0x80.
void Flatten(const std::vector<Node>& level, std::vector<MenuTemplateItem>& out)
{
    for (std::size_t i = 0; i < level.size(); ++i) {
        const Node& node = level[i];
        unsigned flags = node.flags;
        if (i + 1 == level.size())
            flags |= MF_END;
        out.push_back({flags, node.command, node.text});
        if (flags & MF_POPUP)
            Flatten(node.children, out);
    }
}

} // namespace

std::optional<std::vector<MenuTemplateItem>> ParseMenuDefinition(const QByteArray& bytes)
{
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    std::vector<Node> top;
    // The pointers stay valid because items are appended to the innermost open level alone; the
    // vectors holding the open pop-ups themselves do not grow meanwhile.
    std::vector<Node*> open; // innermost last
    auto current = [&]() -> std::vector<Node>& { return open.empty() ? top : open.back()->children; };

    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList words;
        std::vector<bool> quoted;
        // The empty test has to precede quoted[0]. A statement cannot start with a quoted text.
        if (!Tokenize(line, words, quoted) || words.isEmpty() || quoted[0])
            return std::nullopt;
        const QString keyword = words[0].toUpper();
        if (keyword == QLatin1String("POPUP")) {
            if (words.size() != 2 || !quoted[1])
                return std::nullopt;
            current().push_back({MF_POPUP, 0, words[1], {}});
            open.push_back(&current().back());
        } else if (keyword == QLatin1String("ITEM")) {
            if (words.size() < 3 || quoted[1] || !quoted[2])
                return std::nullopt;
            bool ok = false;
            // Base 0 follows the C prefixes: 0x10 is 16 and 010 is 8.
            const int command = words[1].toInt(&ok, 0);
            // Zero is refused because pop-ups and separators carry it as their command.
            if (!ok || command <= 0 || command > 0xFFFF)
                return std::nullopt;
            unsigned flags = MF_STRING;
            for (int w = 3; w < words.size(); ++w) {
                const QString option = words[w].toUpper();
                if (quoted[w])
                    return std::nullopt;
                if (option == QLatin1String("GRAYED"))
                    flags |= MF_GRAYED;
                else if (option == QLatin1String("CHECKED"))
                    flags |= MF_CHECKED;
                else
                    return std::nullopt;
            }
            current().push_back({flags, command, words[2], {}});
        } else if (keyword == QLatin1String("SEPARATOR")) {
            if (words.size() != 1)
                return std::nullopt;
            current().push_back({MF_SEPARATOR, 0, {}, {}});
        } else if (keyword == QLatin1String("END")) {
            // The tests run left to right, so back() is reached only with a pop-up open.
            if (words.size() != 1 || open.empty() || open.back()->children.empty())
                return std::nullopt;
            open.pop_back();
        } else {
            return std::nullopt;
        }
    }
    // Catches a missing END, and a text of nothing but blank and comment lines.
    if (!open.empty() || top.empty())
        return std::nullopt;
    std::vector<MenuTemplateItem> out;
    Flatten(top, out);
    return out;
}

// Unlike a menu, a text without any button is valid and gives an empty list.
std::optional<std::vector<int>> ParseToolbarDefinition(const QByteArray& bytes)
{
    std::vector<int> buttons;
    for (const QString& raw : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.compare(QLatin1String("SEPARATOR"), Qt::CaseInsensitive) == 0) {
            buttons.push_back(0);
            continue;
        }
        bool ok = false;
        const int command = line.toInt(&ok, 0);
        if (!ok || command < 0 || command > 0xFFFF)
            return std::nullopt;
        buttons.push_back(command);
    }
    return buttons;
}
