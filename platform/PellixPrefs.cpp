/*
 * Keeps typed preferences in one JSON tree, nested by application name, then header, then item,
 * and moves that tree between memory and a file. The constructor builds an empty tree, settles the
 * path and loads the file if it exists; a refused file leaves the empty tree, so getters answer
 * their defaults. Getters walk down with findItem and create nothing, while setters go through
 * headerForWriting, which builds missing levels. Loading passes JsonLimits::Check before the
 * parser, and the tree is swapped only after both accept the text. The destructor does not save,
 * so changes not followed by SaveData are lost.
 */
#include "platform/PellixPrefs.h"

#include "platform/AtomicFile.h"
#include "platform/JsonLimits.h"
#include "platform/Modal.h"
#include "platform/SystemLog.h"
#include "platform/xFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using Json = nlohmann::ordered_json;

namespace {

// Room for the indentation of a tree of the store's own shape.
constexpr size_t kIndentAllowance = 64 * 1024;

} // namespace

// Defined here so that the header needs no JSON library. The ordered JSON type keeps members in
// the order they were added, so a saved file keeps its layout.
struct PellixPrefs::Tree
{
    Json root;
};

namespace {

std::string key(const QString &name)
{
    return name.toStdString();
}

// The member of that name when obj is an object that has it, otherwise nullptr.
const Json *member(const Json *obj, const QString &name)
{
    // A null obj is accepted so that calls can be chained: a missing level hands nullptr to the
    // next call, and only the final result needs a test.
    if (obj == nullptr || !obj->is_object())
        return nullptr;
    const auto it = obj->find(key(name));
    return it == obj->end() ? nullptr : &*it;
}

Json *member(Json *obj, const QString &name)
{
    return const_cast<Json *>(member(static_cast<const Json *>(obj), name));
}

// For the name Demo this gives {"Demo": {}}.
Json emptyTree(const QString &appName)
{
    Json root = Json::object();
    root[key(appName)] = Json::object();
    return root;
}

} // namespace

PellixPrefs::PellixPrefs() : PellixPrefs(xFolders::ExecutableDisplayName(), xFolders::ApplicationDataFolder()) {}

PellixPrefs::PellixPrefs(const QString &executableName, const QString &applicationDataFolder)
    : m_appName(DeriveAppName(executableName)), intStruct(std::make_unique<Tree>())
{
    // Set before the file is read, so a missing or refused file still leaves a usable tree.
    intStruct->root = emptyTree(m_appName);
    const QString folder = QDir(applicationDataFolder).filePath(m_appName);
    // A fresh account may lack the data home itself; without it nothing could ever be saved.
    if (!QDir().mkpath(folder))
        SystemLog::Write(QStringLiteral("PellixPrefs: cannot create the folder ") + folder);
    // For the executable Demo.exe and the data folder /d this is /d/Demo/Demo.prefs.
    intFile = QDir(folder).filePath(m_appName + QStringLiteral(".prefs"));
    // Loading can show a message box, so the Modal interface has to be installed before this
    // object is constructed if the user is to see it.
    if (QFileInfo::exists(intFile))
        GetData();
}

// Defined where Tree is complete, because unique_ptr needs the whole type to delete it.
PellixPrefs::~PellixPrefs() = default;

QString PellixPrefs::DeriveAppName(const QString &executableName)
{
    QStringList parts = executableName.split(QLatin1Char('.'));
    if (parts.size() > 1) {
        const QString last = parts.last();
        // One part at most is removed: My.Tool.EXE gives My.Tool, and Demo.app.exe gives Demo.app.
        // A name without a dot is kept, even if it is just "app".
        for (const char *ext : {"exe", "app", "debug"}) {
            if (last.compare(QLatin1String(ext), Qt::CaseInsensitive) == 0) {
                parts.removeLast();
                break;
            }
        }
    }
    return parts.join(QLatin1Char('.'));
}

namespace {

const Json *findItem(const Json &root, const QString &appName, const QString &header, const QString &item)
{
    return member(member(member(&root, appName), header), item);
}

// The header's object, made when missing; a member of the wrong kind is replaced.
Json &headerForWriting(Json &root, const QString &appName, const QString &header)
{
    if (!root.is_object())
        root = Json::object();
    Json &app = root[key(appName)];
    if (!app.is_object())
        app = Json::object();
    Json &head = app[key(header)];
    if (!head.is_object())
        head = Json::object();
    // Good only until another header is added beside this one, as the ordered object stores its
    // members in a vector that may move. The setters use the reference at once.
    return head;
}

} // namespace

QString PellixPrefs::StringValue(const QString &header, const QString &item, const QString &defaultValue) const
{
    const Json *v = findItem(intStruct->root, m_appName, header, item);
    if (v == nullptr || v->is_null() || v->is_structured())
        return defaultValue;
    if (v->is_string())
        return QString::fromStdString(v->get<std::string>());
    // Numbers and booleans come back as their JSON text, for example 12 as "12" and true as
    // "true".
    return QString::fromStdString(v->dump());
}

qint64 PellixPrefs::IntegerValue(const QString &header, const QString &item, qint64 defaultValue) const
{
    const Json *v = findItem(intStruct->root, m_appName, header, item);
    if (v == nullptr)
        return defaultValue;
    if (v->is_number_integer())
        return v->get<qint64>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<quint64>();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // qint64 ends near 9.223e18 and converting a double beyond that is undefined behaviour, so
        // the cut-off sits just below it; 1e19 gives the default.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return defaultValue;
        // The fraction is dropped towards zero: 2.9 gives 2 and -2.9 gives -2.
        return qint64(d);
    }
    if (v->is_boolean())
        return v->get<bool>() ? 1 : 0;
    return defaultValue;
}

double PellixPrefs::DoubleValue(const QString &header, const QString &item, double defaultValue) const
{
    const Json *v = findItem(intStruct->root, m_appName, header, item);
    if (v == nullptr)
        return defaultValue;
    if (v->is_number())
        return v->get<double>();
    if (v->is_boolean())
        return v->get<bool>() ? 1.0 : 0.0;
    return defaultValue;
}

bool PellixPrefs::BooleanValue(const QString &header, const QString &item, bool defaultValue) const
{
    const Json *v = findItem(intStruct->root, m_appName, header, item);
    if (v == nullptr)
        return defaultValue;
    if (v->is_boolean())
        return v->get<bool>();
    if (v->is_number())
        return v->get<double>() != 0.0;
    return defaultValue;
}

void PellixPrefs::SetStringValue(const QString &header, const QString &item, const QString &value)
{
    headerForWriting(intStruct->root, m_appName, header)[key(item)] = value.toStdString();
}

void PellixPrefs::SetIntegerValue(const QString &header, const QString &item, qint64 value)
{
    headerForWriting(intStruct->root, m_appName, header)[key(item)] = value;
}

void PellixPrefs::SetDoubleValue(const QString &header, const QString &item, double value)
{
    // JSON has no NaN or infinity: such a value would make the whole file unreadable.
    headerForWriting(intStruct->root, m_appName, header)[key(item)] = std::isfinite(value) ? value : 0.0;
}

void PellixPrefs::SetBooleanValue(const QString &header, const QString &item, bool value)
{
    headerForWriting(intStruct->root, m_appName, header)[key(item)] = value;
}

void PellixPrefs::RemoveItem(const QString &header, const QString &item)
{
    // This lookup creates no level on the way, so removing from an unknown header adds nothing to
    // the tree.
    Json *head = member(member(&intStruct->root, m_appName), header);
    if (head != nullptr && head->is_object())
        head->erase(key(item));
}

void PellixPrefs::RemoveHeader(const QString &header)
{
    Json *app = member(&intStruct->root, m_appName);
    if (app != nullptr && app->is_object())
        app->erase(key(header));
}

QByteArray PellixPrefs::SourceText() const
{
    const Json &root = intStruct->root;
    // The replace handler substitutes invalid UTF-8, where the library's default would throw in
    // the middle of a save.
    std::string text = root.dump(4, ' ', false, Json::error_handler_t::replace);
    // Indenting members that a hand-edited file nests deep could make the file many times its
    // read size; such a tree is written compactly, never larger than it was read plus the changes.
    const std::string compact = root.dump(-1, ' ', false, Json::error_handler_t::replace);
    // With a compact form of 10,000 bytes, the indented one is used up to 75,536 bytes.
    if (text.size() > compact.size() + kIndentAllowance)
        text = compact;
    return QByteArray::fromStdString(text);
}

// Mode 0600 asks for a file that only its owner can read and write. The tree stays as it is on
// failure, so a later call can try again.
bool PellixPrefs::SaveData()
{
    QString error;
    // Complete, flushed and synced beside the old file before it is renamed over it: a full disk
    // leaves the previous preferences as they were.
    if (AtomicFile::Write(intFile, SourceText(), &error, 0600))
        return true;
    SystemLog::Write(QStringLiteral("PellixPrefs.SaveData Error: ") + error);
    // The box appears once per object, while the log gets a line for each failure.
    if (!m_saveFailureReported) {
        m_saveFailureReported = true;
        Modal::Get().MsgBox(QStringLiteral("The preferences could not be saved.\n") + error);
    }
    return false;
}

bool PellixPrefs::GetData()
{
    QFile file(intFile);
    if (!file.open(QIODevice::ReadOnly)) {
        SystemLog::Write(QStringLiteral("PellixPrefs.GetData Error: ") + intFile + QStringLiteral(": ") +
                         file.errorString());
        return false;
    }
    // One byte past the limit tells a file that is too large.
    const QByteArray bytes = file.read(JsonLimits::Limits{}.maxBytes + 1);
    file.close();
    return LoadText(bytes);
}

bool PellixPrefs::LoadText(const QByteArray &bytes)
{
    // Runs before the parser builds anything, so size and nesting are already bounded when it
    // starts.
    const JsonLimits::Verdict verdict = JsonLimits::Check(bytes);
    if (!verdict.Ok()) {
        SystemLog::Write(QStringLiteral("PellixPrefs.GetData Error: ") + intFile + QStringLiteral(": the file ") +
                         verdict.reason + QStringLiteral("; the defaults apply"));
        const bool hostile = verdict.problem == JsonLimits::Problem::TooLarge ||
                             verdict.problem == JsonLimits::Problem::TooDeep ||
                             verdict.problem == JsonLimits::Problem::TooManyValues;
        // Empty text or broken JSON gets only the log line above; a file over a limit also gets a
        // box with its full path.
        if (hostile) {
            Modal::Get().MsgBox(QStringLiteral("The preferences file ") + QFileInfo(intFile).fileName() +
                                QLatin1Char(' ') + verdict.reason + QStringLiteral("; the defaults are used.\n") +
                                intFile);
        }
        return false;
    }
    // With false as the last argument the parser returns a discarded value for bad input instead
    // of throwing.
    Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        SystemLog::Write(QStringLiteral("PellixPrefs.GetData Error: ") + intFile +
                         QStringLiteral(": the file is not valid JSON; the defaults apply"));
        return false;
    }
    // The old tree is given up only here, past the last possible refusal. Members beside the
    // application's own come along and are written back by SaveData.
    intStruct->root = std::move(parsed);
    return true;
}
