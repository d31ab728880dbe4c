#include "core/settingsstore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <optional>
#include <vector>

QString MemorySettingsStore::get(const QString &section, const QString &key,
                                 const QString &defaultValue) const
{
    return m_values.value(path(section, key), defaultValue);
}

void MemorySettingsStore::save(const QString &section, const QString &key, const QString &value)
{
    m_values.insert(path(section, key), value);
}

bool MemorySettingsStore::contains(const QString &section, const QString &key) const
{
    return m_values.contains(path(section, key));
}

bool MemorySettingsStore::sync()
{
    ++m_syncs;
    return !failWrites;
}

QString MemorySettingsStore::writeProblem() const
{
    return failWrites ? QCoreApplication::translate("SettingsStore", "nothing can be written")
                      : QString();
}

namespace {
// A line the INI parser cannot take as it stands: control characters (binary junk, a
// file in another encoding), a quote left open, or a value in the parser's own notation
// for anything but a text, which reads back empty. A text holding a NUL is written
// "@String(...)", quoted or not: that line is ours and stays.
bool unreadableLine(const QString &line)
{
    for (const QChar c : line)
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            return true;
    int quotes = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('\\'))
            ++i;
        else if (line.at(i) == QLatin1Char('"'))
            ++quotes;
    }
    if (quotes % 2)
        return true;
    static const QRegularExpression notation(QStringLiteral("^[^=]*=\\s*\"?@([A-Za-z]+)\\("));
    const QRegularExpressionMatch m = notation.match(line);
    return m.hasMatch() && m.capturedView(1) != QLatin1String("String");
}

// The line as UTF-8; nullopt when it is not UTF-8 at all. A replacement character that
// stands in the file is text like any other.
std::optional<QString> utf8Line(QByteArrayView raw)
{
    QString line = QString::fromUtf8(raw);
    const qsizetype decoded = line.count(QChar::ReplacementCharacter);
    if (decoded && decoded != raw.toByteArray().count("\xef\xbf\xbd"))
        return std::nullopt;
    return line;
}

// The value of a hand-written line whose quotes the parser would swallow
// ('prog "a b" c' reads "prog a b c", and so it would be written back): nullopt for a
// value the writer itself makes, which has no bare quote or is quoted whole.
std::optional<QString> literalValue(QStringView value)
{
    value = value.trimmed();
    std::vector<qsizetype> bare;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == QLatin1Char('\\'))
            ++i;
        else if (value.at(i) == QLatin1Char('"'))
            bare.push_back(i);
    }
    if (bare.empty() || (bare.size() == 2 && bare.front() == 0 && bare.back() == value.size() - 1))
        return std::nullopt;
    return value.toString();
}

// A section or key as it stands, when the parser would take it so (no escapes).
bool plainName(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char(' ') ||
              c == QLatin1Char('.') || c == QLatin1Char('-')) ||
            c.unicode() > 0x7e)
            return false;
    return true;
}
} // namespace

IniSettingsStore::IniSettingsStore(const QString &filePath)
{
    repairIfDamaged(filePath);
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    // Never write half a file: without this QSettings falls back to writing in place
    // when the folder does not allow a temporary file.
    m_settings->setAtomicSyncRequired(true);
    // Held as written, so that the next write keeps the quotes too.
    for (const auto &[path, value] : std::exchange(m_literals, {}))
        m_settings->setValue(path, value);
    if (m_settings->status() == QSettings::FormatError && m_loadProblem.isEmpty()) {
        m_loadProblem =
            keepCopy(filePath)
                ? QCoreApplication::translate("SettingsStore",
                                              "%1 could not be read; the original is kept as %2")
                      .arg(filePath, m_copyPath)
                : QCoreApplication::translate("SettingsStore",
                                              "%1 could not be read, nor copied aside")
                      .arg(filePath);
    }
}

bool IniSettingsStore::keepCopy(const QString &filePath)
{
    if (!m_copyPath.isEmpty())
        return true;
    QString copy = filePath + QLatin1String(".bak");
    if (QFile::exists(copy))
        copy = filePath + QLatin1Char('.') +
               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
               QLatin1String(".bak");
    if (!QFile::copy(filePath, copy))
        return false;
    m_copyPath = copy;
    return true;
}

void IniSettingsStore::repairIfDamaged(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray raw = file.readAll();
    file.close();
    QStringList lines;
    bool damaged = false;
    int dropped = 0;
    if (raw.startsWith("\xff\xfe") || raw.startsWith("\xfe\xff")) {
        damaged = true; // the parser reads UTF-8 only
        QStringDecoder utf16(QStringDecoder::Utf16);
        lines = QString(utf16(raw)).split(QLatin1Char('\n'));
    } else {
        const QByteArrayView all = QByteArrayView(raw).startsWith("\xef\xbb\xbf")
                                       ? QByteArrayView(raw).sliced(3)
                                       : QByteArrayView(raw);
        qsizetype from = 0;
        while (from <= all.size()) {
            qsizetype to = all.indexOf('\n', from);
            if (to < 0)
                to = all.size();
            if (const std::optional<QString> line = utf8Line(all.sliced(from, to - from))) {
                lines << *line;
            } else {
                ++dropped;
                damaged = true;
            }
            from = to + 1;
        }
    }
    QStringList kept;
    QString section;
    for (QString line : std::as_const(lines)) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (unreadableLine(line)) {
            ++dropped;
            damaged = true;
            continue;
        }
        kept << line;
        const QStringView t = QStringView(line).trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            section = t.sliced(1, t.size() - 2).toString();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || !plainName(section))
            continue;
        const QStringView key = QStringView(line).first(eq).trimmed();
        if (!plainName(key))
            continue;
        if (std::optional<QString> value = literalValue(QStringView(line).sliced(eq + 1))) {
            // The parser keeps "[General]" at the top level.
            const bool top = !section.compare(QLatin1String("General"), Qt::CaseInsensitive);
            m_literals.emplace_back(top ? key.toString()
                                        : section + QLatin1Char('/') + key.toString(),
                                    std::move(*value));
        }
    }
    if (!damaged)
        return;
    if (!keepCopy(filePath)) {
        m_loadProblem =
            QCoreApplication::translate("SettingsStore", "%1 is damaged and could not be "
                                                         "copied aside; it is read as it is")
                .arg(filePath);
        return;
    }
    QSaveFile repaired(filePath);
    if (!repaired.open(QIODevice::WriteOnly) ||
        repaired.write(kept.join(QLatin1Char('\n')).toUtf8()) < 0 || !repaired.commit()) {
        m_loadProblem = QCoreApplication::translate("SettingsStore",
                                                    "%1 is damaged; the original is kept as %2")
                            .arg(filePath, m_copyPath);
        return;
    }
    m_loadProblem =
        QCoreApplication::translate("SettingsStore", "%1 was damaged: %2 line(s) could "
                                                     "not be read and were left out; the "
                                                     "original is kept as %3")
            .arg(filePath, QString::number(dropped), m_copyPath);
}

IniSettingsStore::~IniSettingsStore() = default;

QString IniSettingsStore::get(const QString &section, const QString &key,
                              const QString &defaultValue) const
{
    const QVariant v = m_settings->value(section + '/' + key);
    if (!v.isValid())
        return defaultValue;
    // A hand-edited value with an unquoted comma reads back as a list; keep its text.
    if (v.userType() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1String(", "));
    return v.toString();
}

void IniSettingsStore::save(const QString &section, const QString &key, const QString &value)
{
    m_settings->setValue(section + '/' + key, value);
}

bool IniSettingsStore::contains(const QString &section, const QString &key) const
{
    return m_settings->contains(section + '/' + key);
}

bool IniSettingsStore::sync()
{
    m_settings->sync();
    // A file that could not be parsed keeps saying so; the write itself is what counts.
    return m_settings->status() != QSettings::AccessError;
}

QString IniSettingsStore::writeProblem() const
{
    const QFileInfo file(filePath());
    const QString folder = file.absolutePath();
    const QFileInfo dir(folder);
    if (dir.exists() && !dir.isDir())
        return QCoreApplication::translate("SettingsStore", "%1 is not a folder").arg(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        return QCoreApplication::translate("SettingsStore", "the folder %1 cannot be made")
            .arg(folder);
    if (file.exists() && !file.isFile())
        return QCoreApplication::translate("SettingsStore", "%1 is not a file")
            .arg(file.absoluteFilePath());
    // Permissions do not tell (not for root, not on a full disk): a byte written does.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-test-XXXXXX")));
    if (!probe.open() || probe.write("x", 1) != 1 || !probe.flush())
        return QCoreApplication::translate("SettingsStore", "nothing can be written in %1: %2")
            .arg(folder, probe.errorString());
    return QString();
}

QString IniSettingsStore::filePath() const
{
    return m_settings->fileName();
}

namespace zovi {
QString defaultConfigRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString settingsFilePath(const QString &configRoot)
{
    return QDir(configRoot).filePath(kAppName + QLatin1String("/") + kAppName +
                                     QLatin1String(".ini"));
}
} // namespace zovi
