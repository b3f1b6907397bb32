// What the README says of the disc's name holds: each of its examples ("<label>" becomes
// "<name>") is the name the disc maker gives a disc whose volume label is typed so.
#include "output/dvd/DvdMaker.h"
#include "core/BurnInfo.h"
#include "tests/support/TestSupport.h"
#include "util/Settings.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(DiscNameReadme, TheReadmesExamplesOfTheDiscsNameAreTheMakersNames)
{
    QFile readme(testsupport::SourceDir() + QStringLiteral("/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype from = text.indexOf(QStringLiteral("The disc is named"));
    ASSERT_GE(from, 0);
    const QString paragraph = text.mid(from, text.indexOf(QStringLiteral("\n\n"), from) - from);

    SetDocumentPathFn([] { return QStringLiteral("/shows/trip.ovt"); });
    int examples = 0;
    const QRegularExpression example(QStringLiteral("\"([^\"]+)\"\\s+becomes\\s+\"([^\"]+)\""));
    for (auto it = example.globalMatch(paragraph); it.hasNext(); ++examples) {
        const QRegularExpressionMatch m = it.next();
        ASSERT_TRUE(WriteSettingString(QStringLiteral("VolLabel"), m.captured(1)));
        EXPECT_EQ(dvd::CDvdMaker::DiscVolumeId(), m.captured(2)) << m.captured(1).toStdString();
    }
    SetDocumentPathFn({});
    DeleteProfileValue(QStringLiteral("Settings"), QStringLiteral("VolLabel"));
    EXPECT_GE(examples, 2) << paragraph.toStdString();
}
