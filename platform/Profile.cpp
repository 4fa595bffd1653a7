// The profile on QSettings in INI form, one store for the process.
#include "platform/Profile.h"

#include <memory>
#include <mutex>

#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace profile {

namespace {

std::mutex g_mutex;
std::string g_path;  // empty: the user's file
std::unique_ptr<QSettings> g_settings;

QSettings& Store() {
  if (!g_settings) {
    // The user's file is named explicitly: Qt's own INI location would end in ".ini".
    const QString path = g_path.empty()
                             ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                   "/Vorlane/Tessaran.conf"
                             : QString::fromStdString(g_path);
    g_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
  }
  return *g_settings;
}

QString Key(const std::string& section, const std::string& entry) {
  return QString::fromStdString(section) + '/' + QString::fromStdString(entry);
}

// An unquoted text with commas in a hand-edited file comes back from QSettings as a list.
QString TextOf(const QVariant& v) {
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(',');
  return v.toString();
}

}  // namespace

void SetFile(const std::string& path) {
  std::lock_guard lock(g_mutex);
  if (g_settings) g_settings->sync();
  g_settings.reset();
  g_path = path;
}

std::string FilePath() {
  std::lock_guard lock(g_mutex);
  return Store().fileName().toStdString();
}

int GetInt(const std::string& section, const std::string& entry, int defaultValue) {
  std::lock_guard lock(g_mutex);
  const QVariant v = Store().value(Key(section, entry));
  if (!v.isValid() || v.typeId() == QMetaType::QStringList) return defaultValue;
  bool ok = false;
  const int n = v.toString().trimmed().toInt(&ok, 10);
  return ok ? n : defaultValue;
}

std::string GetString(const std::string& section, const std::string& entry, const std::string& defaultValue) {
  std::lock_guard lock(g_mutex);
  const QVariant v = Store().value(Key(section, entry));
  if (!v.isValid()) return defaultValue;
  return TextOf(v).toStdString();
}

bool WriteInt(const std::string& section, const std::string& entry, int value) {
  std::lock_guard lock(g_mutex);
  QSettings& s = Store();
  s.setValue(Key(section, entry), QString::number(value));
  return s.isWritable();
}

bool WriteString(const std::string& section, const std::string& entry, const std::string& value) {
  std::lock_guard lock(g_mutex);
  QSettings& s = Store();
  s.setValue(Key(section, entry), QString::fromStdString(value));
  return s.isWritable();
}

bool HasEntry(const std::string& section, const std::string& entry) {
  std::lock_guard lock(g_mutex);
  return Store().contains(Key(section, entry));
}

void RemoveEntry(const std::string& section, const std::string& entry) {
  std::lock_guard lock(g_mutex);
  Store().remove(Key(section, entry));
}

std::vector<std::string> Entries(const std::string& section) {
  std::lock_guard lock(g_mutex);
  QSettings& s = Store();
  s.beginGroup(QString::fromStdString(section));
  const QStringList keys = s.childKeys();
  s.endGroup();
  std::vector<std::string> out;
  out.reserve(size_t(keys.size()));
  for (const QString& k : keys) out.push_back(k.toStdString());
  return out;
}

bool Flush() {
  std::lock_guard lock(g_mutex);
  QSettings& s = Store();
  s.sync();
  return s.status() == QSettings::NoError;
}

}  // namespace profile
