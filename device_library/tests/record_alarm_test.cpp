/*
 * Checks the rule that turns a record's readings into alarm flags, using a fake record and fake
 * readers. The helper builds a record with a reading every 10 seconds and limits of 0 and 25
 * degrees. The tests then vary readings, limits, grace minutes and scope, and compare the returned
 * flags.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fake_reader.h"
#include "fake_record.h"
#include "record_alarm.h"

using ZKEL::AlarmScope;
using ZKEL::ComputeAlarmFlags;

namespace {

FakeRecord Record(std::vector<float> temperatures, std::vector<float> humidities = {})
{
    FakeRecord r;
    r.interval = 10;  // seconds: the rule compares seconds, not whole minutes
    r.count = static_cast<unsigned>(temperatures.size());
    r.temperatures = std::move(temperatures);
    r.humidities = std::move(humidities);
    r.lowTemperature = 0.0f;
    r.highTemperature = 25.0f;
    return r;
}

}  // namespace

TEST(AlarmRule, ComparesSecondsBeyondAThresholdWithTheGracePeriod)
{
    FakeRecord cold = Record(std::vector<float>(7, -1.0f));  // 70 seconds cold
    const AlarmScope all{7, false};
    // Seven readings make 70 seconds, more than 60 but less than 120, so the same record alarms
    // for one reader and not for the other.
    GraceReader oneMinute(1, 1), twoMinutes(2, 2);
    EXPECT_EQ(ZKEL::AlarmCold, ComputeAlarmFlags(cold, &oneMinute, all));
    EXPECT_EQ(0, ComputeAlarmFlags(cold, &twoMinutes, all));
    EXPECT_EQ(0, ComputeAlarmFlags(cold, &oneMinute, {6, false})) << "60 seconds is not beyond 1 minute";
    EXPECT_EQ(0, ComputeAlarmFlags(cold, &oneMinute, {0, false}));
    EXPECT_EQ(0, ComputeAlarmFlags(cold, nullptr, all));

    GraceReader negative(-1, -1);
    EXPECT_EQ(0, ComputeAlarmFlags(cold, &negative, all)) << "compared as unsigned";
}

TEST(AlarmRule, ThresholdsTheRecordDoesNotHoldAreNotTested)
{
    // One cold reading (10 seconds) and two hot ones (20 seconds) exceed a grace of zero; -273
    // counts as cold here like any other low reading.
    FakeRecord r = Record({-273.0f, 99.0f, 99.0f});
    GraceReader none(0, 0);
    EXPECT_EQ(ZKEL::AlarmCold | ZKEL::AlarmHot, ComputeAlarmFlags(r, &none, {3, false}));
    r.lowTemperature.reset();
    EXPECT_EQ(ZKEL::AlarmHot, ComputeAlarmFlags(r, &none, {3, false}));
    r.highTemperature.reset();
    EXPECT_EQ(0, ComputeAlarmFlags(r, &none, {3, false}));
}

TEST(AlarmRule, HumidityUsesTheDryAndWetGracePeriods)
{
    // Temperatures of 20 stay within 0 to 25, so any flag here comes from humidity: 20 seconds dry
    // and 20 seconds wet.
    FakeRecord r = Record({20, 20, 20, 20}, {10, 10, 95, 95});
    r.lowHumidity = 20.0f;
    r.highHumidity = 90.0f;
    GraceReader withDryWet(0, 0, 0, 1);  // 20 seconds wet is within one minute
    EXPECT_EQ(ZKEL::AlarmDry, ComputeAlarmFlags(r, &withDryWet, {4, true}));
    EXPECT_EQ(0, ComputeAlarmFlags(r, &withDryWet, {4, false})) << "humidity only when asked for";

    GraceReader noDryWet(60, 60);  // does not answer dry and wet: both stay 0
    EXPECT_EQ(ZKEL::AlarmDry | ZKEL::AlarmWet, ComputeAlarmFlags(r, &noDryWet, {4, true}));
}
