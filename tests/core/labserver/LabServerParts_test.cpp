// The lab server's parts that need no server: the copy format read back in
// pieces of any size, and where the setting comes from.
#include <gtest/gtest.h>

#include <QFile>
#include <QSysInfo>
#include <QtEndian>

#include "core/labserver/LabCopyFormat.h"
#include "core/labserver/LabServerSettings.h"
#include "support/TestSupport.h"

namespace merilog::test {
namespace {

// What "COPY (SELECT row_id, read_value, read_value_2nd, read_time ...) TO STDOUT (FORMAT binary)" sends.
QByteArray CopyOf(const std::vector<LabReading>& rows) {
  QByteArray out("PGCOPY\n\377\r\n\0", 11);
  auto put = [&out](auto v) {
    const auto be = qToBigEndian(v);
    out.append(reinterpret_cast<const char*>(&be), sizeof be);
  };
  put(qint32(0));
  put(qint32(0));
  for (const LabReading& r : rows) {
    put(qint16(4));
    put(qint32(8));
    put(qint64(r.rowId));
    for (const auto& v : {r.value, r.value2nd}) {
      if (!v) {
        put(qint32(-1));
        continue;
      }
      put(qint32(8));
      put(std::bit_cast<qint64>(*v));
    }
    if (!r.time) {
      put(qint32(-1));
    } else {
      put(qint32(r.time->size()));
      out += *r.time;
    }
  }
  put(qint16(-1));
  return out;
}

TEST(LabCopyDecoder, ReadsRowsCutAnywhereAndRefusesWhatWasNotAskedFor) {
  const std::vector<LabReading> rows = {{1, 1.5, std::nullopt, QByteArray("10:00:00:000")},
                                        {2, std::nullopt, -2.25, std::nullopt},
                                        {7, 9.9E+37, 9.9E+21, QByteArray("")}};
  const QByteArray copy = CopyOf(rows);
  for (int piece : {1, 3, 17, static_cast<int>(copy.size())}) {
    LabCopyDecoder d;
    std::vector<LabReading> got;
    for (qsizetype at = 0; at < copy.size(); at += piece)
      ASSERT_TRUE(d.Feed(copy.constData() + at, static_cast<int>(std::min<qsizetype>(piece, copy.size() - at)), &got))
          << d.Error().toStdString();
    EXPECT_TRUE(d.Finished());
    EXPECT_EQ(got, rows) << "pieces of " << piece;
  }

  std::vector<LabReading> got;
  LabCopyDecoder notCopy;
  EXPECT_FALSE(notCopy.Feed("PGCOPY\nxxxxxxxxxxxxxxxxxxxxxxx", 30, &got));
  QByteArray threeColumns = copy;
  threeColumns[19 + 1] = 3;  // the first row's field count
  LabCopyDecoder columns;
  EXPECT_FALSE(columns.Feed(threeColumns.constData(), static_cast<int>(threeColumns.size()), &got));
  EXPECT_TRUE(columns.Error().contains("3 columns"));
  QByteArray huge = copy;
  huge[19 + 2] = static_cast<char>(0x7f);  // the row id's length: far beyond the data
  LabCopyDecoder length;
  EXPECT_TRUE(length.Feed(huge.constData(), static_cast<int>(huge.size()), &got));  // waits for the rest
  EXPECT_FALSE(length.Finished());
  QByteArray negative = copy;
  for (int i : {2, 3, 4}) negative[19 + i] = static_cast<char>(0xff);
  negative[19 + 5] = static_cast<char>(0xfe);  // the row id's length: -2
  LabCopyDecoder sign;
  EXPECT_FALSE(sign.Feed(negative.constData(), static_cast<int>(negative.size()), &got));
}

TEST(LabServerSettings, CommandLineThenEnvironmentThenTheLanguageFileAndTheHostForABench) {
  TempFolder dir;
  const QString ini = dir.Write("MERILOG.ini", "[Server]\nConnection = host=labdb dbname=merilog\n");
  ASSERT_FALSE(ini.isEmpty());
  EXPECT_EQ(ResolveLabServerSettings(ini, {}, {}).connection, "host=labdb dbname=merilog");
  EXPECT_EQ(ResolveLabServerSettings(ini, {}, QString("host=env")).connection, "host=env");
  EXPECT_EQ(ResolveLabServerSettings(ini, QString("host=cli"), QString("host=env")).connection, "host=cli");
  EXPECT_FALSE(ResolveLabServerSettings(ini, QString(""), QString("host=env")).Enabled());
  EXPECT_EQ(ResolveLabServerSettings(ini, {}, {}).bench, QSysInfo::machineHostName());
  EXPECT_FALSE(ResolveLabServerSettings(dir.File("missing.ini"), {}, {}).Enabled());

  EXPECT_EQ(DescribeServer("postgresql://logger:secret@labdb:5433/merilog"), "labdb:5433/merilog");
  EXPECT_FALSE(DescribeServer("host=labdb password=secret").contains("secret"));
}

}  // namespace
}  // namespace merilog::test
