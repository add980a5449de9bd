#include "answer_record.h"
#include "encryption/action.h"
#include "encryption/actualcamera.h"
#include "encryption/bellbutton.h"
#include "encryption/camera.h"
#include "encryption/doorautomaticstate.h"
#include "encryption/doorstation.h"
#include "encryption/favoritkey.h"
#include "encryption/forwarding.h"
#include "encryption/homestation.h"
#include "encryption/internalcall.h"
#include "encryption/last_floor_call.h"
#include "encryption/ringtone.h"
#include "support/trace_capture.h"

#include <gmock/gmock.h>

#include <sstream>
#include <utility>

namespace {

using namespace ruv;
using test::AnswerRecord;
using test::Bytes;
using Reports = std::vector<std::string>;

class ConfigItems : public testing::Test {
protected:
    /// One successful load, as the channel runs it; whether it changed the item.
    static bool load(IRequest& item, const std::vector<AnswerRecord>& answers)
    {
        item.doUpdate(0);
        for (const AnswerRecord& answer : answers)
            item.handleData(answer.bytes().data(), 256);
        const bool changed = item.hasChanged();
        if (changed)
            item.resetChange();
        return changed;
    }

    template <class... Values>
    void note(const Values&... values)
    {
        std::ostringstream line;
        ((line << values << '/'), ...);
        m_reports.push_back(line.str());
    }

    /// A callback that notes whatever it is given.
    struct Noting {
        ConfigItems* test;
        void operator()(const auto&... values) const { test->note(values...); }
    };

    Reports takeReports() { return std::exchange(m_reports, {}); }

    test::TraceCapture trace;
    Reports m_reports;
    DoorAutomaticState automatic{Noting{this}};
    Camera cameras{Noting{this}};
    BellButton buttons{[this](int n, const Button& b) { note(n, b.id, b.callType, b.callNumber, b.melody, b.name); }};
    RingTone ringTones{[this](RingTone::List& melodies) { note(melodies.size()); }};
    Action actions{[this](const ActionData& a) { note(a.id, a.number, a.name); }};
    DoorStation doors{Noting{this}};
    HomeStation homes{Noting{this}};
    InternalCall internalCalls{[this](int id, const InternalCallData& data) { note(id, data.flag); }};
    LastFloorCall floorCall{Noting{this}};
    FavoritKey key2{2, [this](FUNCTION_TYPE type, const std::string& text) { note(static_cast<int>(type), text); }};
    ActualCamera actualCamera;
    Forwardings forwardings{[this](int number, const Forwarding&) { note(number); }};
};

TEST_F(ConfigItems, AskForTheirOwnLists)
{
    const std::tuple<IRequest&, std::uint8_t, std::uint8_t> cases[] = {
        {automatic, 0x0E, 1}, {cameras, 0x07, 1}, {buttons, 0x09, 1},      {ringTones, 0x0A, 1},
        {actions, 0x02, 1},   {doors, 0x03, 1},   {homes, 0x04, 1},        {internalCalls, 0x04, 1},
        {floorCall, 0x0C, 1}, {key2, 0x05, 2},    {actualCamera, 0x0D, 1}, {forwardings, 0x11, 1},
    };
    for (const auto& [item, listId, parameter] : cases) {
        const auto get = item.doUpdate(7);
        EXPECT_EQ(Bytes(get->data(), get->data() + get->size()), (Bytes{3, 0, listId, 0, parameter, 0, 0, 0}));
    }
}

TEST_F(ConfigItems, ListsDropFaultyRecordsAndReportEveryLoadChangedOrNot)
{
    const std::tuple<IRequest&, AnswerRecord, const char*> cases[] = {
        {cameras, {2, 6, 0}, "Camera id is to small"},
        {buttons, {3, 8, 0}, "ButtonTone id is too small"},
        {ringTones, {2, 9, 1}, "RingTone id is too small"},
        {actions, {3, 1, 0}, "Action id is too small"},
        {doors, {2, 3, 0}, "Door station id is too small"},
        {homes, {3, 2, 0}, "Homestation id is to small"},
        {internalCalls, {2, 2, 0}, "InternalCall id is to small"},
        {forwardings, {6, 0x11, 0}, "Doorcall id for forwarding is to small"},
    };
    int round = 0;
    for (const auto& [list, lowest, idTooSmall] : cases) {
        SCOPED_TRACE(idTooSmall);
        const auto [cmdType, code, id] = std::tuple(lowest.cmdType, lowest.code, lowest.id);
        const std::string text = "0|0|Hall";

        EXPECT_FALSE(load(list, {{cmdType == 6 ? 2 : 6, code, id, 0, text},
                                 {cmdType, code + 1, id - 1, 0, text},
                                 {cmdType, code + 1, id, 0, text}}));
        ++round;
        EXPECT_EQ(trace.count("Command type not match"), round);
        EXPECT_EQ(trace.count(idTooSmall), 1);
        EXPECT_EQ(trace.count("wrong command id"), round);
        takeReports();

        EXPECT_TRUE(load(list, {{cmdType, code, id, 0, text}}));
        EXPECT_FALSE(load(list, {{cmdType, code, id, 0, text}}));
        EXPECT_TRUE(load(list, {{cmdType, code, id, 0, "0|0|Renamed"}}));
        EXPECT_EQ(takeReports().size(), 3u);
        EXPECT_TRUE(load(list, {}));
    }
}

TEST_F(ConfigItems, AListKeepsItsEntriesUntilALoadHasSucceeded)
{
    load(cameras, {{2, 6, 1, 0, "Old"}});
    cameras.doUpdate(0);
    cameras.handleData(AnswerRecord{2, 6, 2, 0, "New"}.bytes().data(), 256);
    EXPECT_EQ(cameras.getCameras(), (Camera::List{{1, "Old"}}));
}

TEST_F(ConfigItems, CamerasAndRingTonesKeepTheLastAnswerForAnId)
{
    load(cameras, {{2, 6, 2, 0, "Hall"}, {2, 6, 1, 0, "Side"}, {2, 6, 2, 0, "Garage"}});
    EXPECT_EQ(takeReports(), (Reports{"1/Side/", "2/Garage/"}));
    EXPECT_EQ(cameras.toString(), "1,Side;2,Garage;");

    load(ringTones, {{2, 9, 3, 0, "Gong"}, {2, 9, 12, 0, "NULL"}, {2, 9, 3, 0, "null"}});
    EXPECT_EQ(takeReports(), Reports{"2/"});
    EXPECT_EQ(ringTones.toString(), "3,null;12,Melodie 12;");
    EXPECT_EQ(ringTones.getRingToneJson(12), R"({"id" : 12, "melody" : "Melodie 12"})");
    EXPECT_EQ(ringTones.getRingToneJson(4), "");
}

TEST_F(ConfigItems, ATextThatFillsItsFieldEndsThere)
{
    const std::string full(100, 'a');
    load(cameras, {{2, 6, 1, 0, full, 0x62626262}});
    EXPECT_EQ(cameras.getCameras().at(1), full);
    EXPECT_EQ(trace.count(full + 'b'), 0);
}

TEST_F(ConfigItems, BellButtonsAreNumberedByArrivalWithGapsForUnreadableTexts)
{
    load(buttons, {{2, 8, 7, 4, "0|0|Front door"},
                   {2, 8, -1, 0, "0|0|Uses no number"},
                   {2, 8, 1, 0, "abc|def|Door"},
                   {2, 8, 1, 0, "5"},
                   {2, 8, 1, 0, "0|5|"},
                   {2, 8, 1, 0, "0|99999999999|Door"},
                   {2, 8, 7, 2, " 1|+12x|Kitchen|x"}});
    EXPECT_EQ(takeReports(), (Reports{"1/7/0/0/4/Front door/", "6/7/1/12/2/Kitchen/"}));
    EXPECT_EQ(trace.count("ruv call parameter parse error"), 4);
}

TEST_F(ConfigItems, ActionsKeepTheirOrderAndDuplicates)
{
    load(actions, {{2, 1, 7, 0, "Light"}, {2, 1, 5, 0, "Gate"}, {2, 1, 7, 0, "Lamp"}});
    EXPECT_EQ(takeReports(), (Reports{"7/7/Light/", "5/5/Gate/", "7/7/Lamp/"}));
}

TEST_F(ConfigItems, DoorStationsKeepTheFirstAnswerAndMapTheirType)
{
    load(doors, {{2, 3, 1, 1, "A"}, {2, 3, 2, 2, "B"}, {2, 3, 3, 3, "C"}, {2, 3, 4, 9, "D"}, {2, 3, 1, 3, "E"}});
    EXPECT_EQ(doors.getDoorStations(), (DoorStation::List{{1, {"A", 0}}, {2, {"B", 1}}, {3, {"C", 2}}, {4, {"D", 0}}}));
}

TEST_F(ConfigItems, StationsAreReadByTheirNumberOfPieces)
{
    const std::vector<AnswerRecord> answers = {
        {2, 2, 1, 0, "Hall"}, {2, 2, 2, 0, "A|Hall|"}, {2, 2, 3, 0, "A|Hall|B"}, {2, 2, 4, 0, "A|B|C|D"},
        {2, 2, 5, 0, ""},     {2, 2, 6, 0, "|Hall"},   {2, 2, 1, 0, "Second"},
    };
    load(homes, answers);
    EXPECT_EQ(takeReports(), (Reports{"1/Hall/0//1/", "2/Hall/1//0/", "3/Hall/1/B/1/", "4/A/0//1/", "6/Hall/1//0/"}));

    load(internalCalls, answers);
    EXPECT_EQ(takeReports(), (Reports{"1/1/", "2/0/", "3/1/", "4/1/", "6/0/"}));
    EXPECT_EQ(internalCalls.toString(), "1,1,Hall,;2,A,Hall,;3,A,Hall,B;4,1,A,;6,,Hall,;");
}

TEST_F(ConfigItems, ForwardingsAreKeyedByTheirNumber)
{
    load(forwardings, {{6, 0x11, 2, 0, "Hall", 7, 1},
                       {6, 0x11, 1, 0, "Door", -3, 0},
                       {6, 0x11, 5, 0, "Second", 7, 0},
                       {6, 0x11, 5, 1, "Wrong type", 8, 0}});
    EXPECT_EQ(takeReports(), (Reports{"-3/", "7/"}));
    EXPECT_EQ(forwardings.toString(), "-3,1,Door,0;7,2,Hall,1;");
}

TEST_F(ConfigItems, TheAutomaticStateIsReportedForEveryValidAnswer)
{
    EXPECT_FALSE(load(automatic, {{1, 0x0D, 0, 1}, {2, 6, 0, 2}, {2, 0x0D, 0, -1}, {2, 0x0E, 0, 1}}));
    EXPECT_EQ(trace.count("door automatic state out of bound"), 2);
    EXPECT_EQ(trace.count("Cmd not a door automatic state"), 1);
    EXPECT_EQ(automatic.toString(), "-1");

    EXPECT_TRUE(load(automatic, {{2, 0x0D, 0, 0}}));
    EXPECT_FALSE(load(automatic, {{3, 0x0D, 0, 0}}));
    EXPECT_TRUE(load(automatic, {{2, 0x0D, 0, 1}}));
    EXPECT_EQ(takeReports(), (Reports{"0/", "0/", "1/"}));
}

TEST_F(ConfigItems, AFloorCallIsReportedEvenWhenItRepeats)
{
    EXPECT_FALSE(load(floorCall, {{2, 99, -5, 0, "Floor 1"}, {3, 0, 0, 0, "Other"}, {2, 0, 0, 0, "Floor 1"}}));
    EXPECT_EQ(takeReports(), (Reports{"Floor 1/", "Floor 1/"}));
}

TEST_F(ConfigItems, AFavouriteKeyReportsOnlyItsOwnChanges)
{
    EXPECT_FALSE(load(key2, {{2, 0, 2, -1, ""}, {2, 0, 1, 3, "Other key"}, {1, 0, 2, 3, "Other type"}}));
    EXPECT_TRUE(load(key2, {{2, 0, 2, 3, "Door"}}));
    EXPECT_FALSE(load(key2, {{3, 9, 2, 3, "Door"}}));
    EXPECT_TRUE(load(key2, {{3, 0, 2, 12, "Door"}, {2, 0, 2, 12, "Gate"}}));
    EXPECT_EQ(takeReports(), (Reports{"3/Door/", "12/Door/", "12/Gate/"}));
}

TEST_F(ConfigItems, TheActualCameraTakesARecordOrAChangeResult)
{
    EXPECT_FALSE(load(actualCamera, {{2, 0x0D, 3}, {2, 0x0C, -2}, {6, 0x0C, 3}}));
    EXPECT_TRUE(load(actualCamera, {{2, 0x0C, 3}}));
    EXPECT_FALSE(load(actualCamera, {{3, 0x0C, 3}}));
    EXPECT_EQ(actualCamera.toString(), "3");

    for (const Bytes& result : {Bytes{1, 5, 0}, Bytes{1, 5, 1}})
        actualCamera.handleData(result.data(), result.size());
    EXPECT_EQ(trace.count("changing actual camera failed"), 1);
}

} // namespace
