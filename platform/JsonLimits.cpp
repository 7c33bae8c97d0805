/*
 * Measures a JSON text against limits on bytes, nesting and value count without building a
 * document from it. Check turns away blank and oversized text first, then hands the rest to the
 * nlohmann SAX parser, which reports each element to a Counter. A callback that returns false ends
 * the parse, and the problem left in the Counter picks the Verdict. The Verdict texts are phrases
 * such as "is empty", to be put after a subject.
 */
#include "platform/JsonLimits.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>

namespace JsonLimits {

namespace {

using json = nlohmann::json;

// Counts as it goes and stops the (non-recursive) parser at the first limit passed.
class Counter final : public nlohmann::json_sax<json>
{
public:
    explicit Counter(const Limits &limits) : m_limits(limits) {}

    Problem problem = Problem::None;
    std::string syntax;
    // Stays null until the first event; nested values come later and leave it alone.
    const char *topKind = nullptr; // what the text holds at its top

    bool null() override { return value("null"); }
    bool boolean(bool) override { return value("a truth value"); }
    bool number_integer(number_integer_t) override { return value("a number"); }
    bool number_unsigned(number_unsigned_t) override { return value("a number"); }
    bool number_float(number_float_t, const string_t &) override { return value("a number"); }
    bool string(string_t &) override { return value("a string"); }
    bool binary(binary_t &) override { return value("binary data"); }
    bool start_object(std::size_t) override { return open("an object"); }
    // Keys use up the value limit too: {"a":1} counts as 3, the object, its key and the number.
    bool key(string_t &) override { return count(); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open("an array"); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) override
    {
        // A limit already recorded is kept, not replaced by a syntax error.
        if (problem == Problem::None) {
            problem = Problem::NotJSON;
            syntax = e.what();
        }
        return false;
    }

private:
    bool count()
    {
        // Exactly maxValues values pass; the next one stops the parse.
        if (++m_values > m_limits.maxValues) {
            problem = Problem::TooManyValues;
            return false;
        }
        return true;
    }
    bool value(const char *kind)
    {
        if (topKind == nullptr)
            topKind = kind;
        return count();
    }
    bool open(const char *kind)
    {
        if (topKind == nullptr)
            topKind = kind;
        // With maxDepth 2, [[1]] passes and [[[1]]] stops at its third bracket. Depth is tested
        // before the count, so a container that breaks both limits is reported as TooDeep.
        if (++m_depth > m_limits.maxDepth) {
            problem = Problem::TooDeep;
            return false;
        }
        return count();
    }
    bool close()
    {
        // Siblings do not add up: [[],[]] never gets deeper than 2.
        --m_depth;
        return true;
    }

    // Held by reference, so the Limits must outlive the Counter.
    const Limits &m_limits;
    qint64 m_values = 0;
    int m_depth = 0;
};

// The parser's own text without its class prefix, as "syntax error while parsing value -
// invalid literal; last read: 'x'".
QString syntaxReason(const std::string &what)
{
    QString text = QString::fromStdString(what);
    const int bracket = text.indexOf(QLatin1String("] "));
    if (text.startsWith(QLatin1String("[json.exception")) && bracket > 0)
        text = text.mid(bracket + 2);
    return text;
}

} // namespace

Verdict Check(const QByteArray &text, const Limits &limits)
{
    if (text.trimmed().isEmpty())
        return {Problem::Empty, QStringLiteral("is empty")};
    if (text.size() > limits.maxBytes) {
        return {Problem::TooLarge,
                QStringLiteral("is larger than ") + QString::number(limits.maxBytes / 1024) + QStringLiteral(" KB")};
    }
    Counter counter(limits);
    // The final true makes parsing strict: anything but whitespace after the first value, as in
    // "{} x", is a syntax error.
    const bool parsed = json::sax_parse(text.constBegin(), text.constEnd(), &counter, json::input_format_t::json, true);
    switch (counter.problem) {
    case Problem::TooDeep:
        return {Problem::TooDeep, QStringLiteral("is nested more than ") + QString::number(limits.maxDepth) +
                                      QStringLiteral(" levels deep")};
    case Problem::TooManyValues:
        return {Problem::TooManyValues,
                QStringLiteral("holds more than ") + QString::number(limits.maxValues) + QStringLiteral(" values")};
    case Problem::NotJSON:
        return {Problem::NotJSON,
                QStringLiteral("is not valid JSON (") + syntaxReason(counter.syntax) + QLatin1Char(')')};
    default:
        break;
    }
    if (!parsed)
        return {Problem::NotJSON, QStringLiteral("is not valid JSON")};
    // Tested last, so a malformed or too deep array is reported as such, not as NotAnObject.
    // strcmp compares the text, since equal literals need not share an address.
    if (counter.topKind == nullptr || std::strcmp(counter.topKind, "an object") != 0) {
        return {Problem::NotAnObject, QStringLiteral("holds ") +
                                          QLatin1String(counter.topKind ? counter.topKind : "nothing") +
                                          QStringLiteral(" where a JSON object belongs")};
    }
    return {};
}

} // namespace JsonLimits
