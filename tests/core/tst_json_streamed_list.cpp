/*
 * Holds the streaming list readers against boundedjson::parse, which reads the whole text in one
 * go. Accepted texts go through both: the elements handed to the callback must match the whole
 * list, and the returned rest must match the whole object without that list. Refused texts must
 * throw JsonReadError from both sides. The last test throws from the callback itself and expects
 * that to end the reading.
 */
#include "core/utils/bounded_json.h"
#include "core/utils/json_read.h"
#include "core/utils/json_streamed_list.h"

#include <QTest>

#include <string>
#include <vector>

// A long stored list read element by element must give exactly what parsing
// the whole text gives: the same elements in the same order, the same rest
// of the object, the same refusals.
class TestJsonStreamedList : public QObject {
    Q_OBJECT
private slots:
    void objectAsTheWholeParse_data();
    void objectAsTheWholeParse();
    void refusesWhatTheWholeParseRefuses_data();
    void refusesWhatTheWholeParseRefuses();
    void listsOnTheirOwn_data();
    void listsOnTheirOwn();
    void anElementRejectedByTheReaderStopsTheReading();
};

namespace {

// Builds nested lists that are properly closed: deep(3) is [[[]]]. A refusal is then due to the
// depth alone.
QByteArray deep(int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); }

}  // namespace

void TestJsonStreamedList::objectAsTheWholeParse_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("listInObject");  // whether the key stays a member of the result
    QTest::newRow("records") << QByteArray(R"({"tokens":3,"history":[{"id":"a","t":[1,2]},{"id":"b"}],"streak":2})")
                             << false;
    QTest::newRow("list first") << QByteArray(R"({"history":[{"id":"a"}],"tokens":3})") << false;
    // No element is handed out, yet the key must still be gone from the rest.
    QTest::newRow("empty list") << QByteArray(R"({"history":[],"tokens":3})") << false;
    QTest::newRow("scalars and nested lists") << QByteArray(R"({"history":[1,"two",null,[3,[4]],{"x":{}}]})") << false;
    QTest::newRow("no list") << QByteArray(R"({"tokens":3})") << false;
    // Only a list is streamed. Any other value under the key stays in the returned object, and the
    // callback is not called.
    QTest::newRow("the key holds an object") << QByteArray(R"({"history":{"id":"a"},"tokens":3})") << true;
    QTest::newRow("the key holds text") << QByteArray(R"({"tokens":3,"history":"lost"})") << true;
    QTest::newRow("the key holds null") << QByteArray(R"({"history":null})") << true;
    // Only the key at the top level counts: the list under "other" stays in the rest, and the
    // inner "history" stays part of its element.
    QTest::newRow("the same key deeper down")
        << QByteArray(R"({"other":{"history":[1,2]},"history":[{"history":[3]}]})") << false;
    // The top level is a list, so nothing is streamed even though its element has the key.
    QTest::newRow("not an object") << QByteArray(R"([{"history":[1]}])") << true;
    // Keys repeat both inside an element and beside the list; in both places the result must be
    // the one the whole parse gives.
    QTest::newRow("a repeated key") << QByteArray(R"({"tokens":3,"history":[{"id":"a","n":1,"id":"b"}],"tokens":4})")
                                    << false;
    // Writes k0 to k39, each followed by a comma, then repeats k3, met long before, and k39, met
    // just before, with values of other kinds.
    QByteArray many = R"({"history":[{)";
    for (int i = 0; i < 40; ++i)
        many += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    many += R"("k3":"again","k39":[1]}]})";
    QTest::newRow("a repeated key among many") << many << false;
    QTest::newRow("text outside ASCII") << QByteArray(R"({"history":[{"t":"Größe ✓ \u00e9"}]})") << false;
}

void TestJsonStreamedList::objectAsTheWholeParse() {
    QFETCH(QByteArray, text);
    QFETCH(bool, listInObject);
    const std::string utf8 = text.toStdString();
    // Not const, because the list is erased from it further down to get the expected rest.
    Json whole = boundedjson::parse(utf8);

    std::vector<Json> handedOut;
    const Json rest =
        jsonstream::parseObjectStreamingList(utf8, "history", [&](Json&& element) { handedOut.push_back(element); });
    // The "no list" row also ends here: its flag is false, but the key is absent, so the rest must
    // equal the whole object.
    if (listInObject || !whole.is_object() || !whole.contains("history")) {
        QVERIFY(handedOut.empty());
        // The dumps are compared as QString so that a failure prints both texts.
        QCOMPARE(QString::fromStdString(rest.dump()), QString::fromStdString(whole.dump()));
        return;
    }
    const Json list = whole["history"];
    QVERIFY(list.is_array());
    // The sizes must agree before the loop, which indexes list by the positions of handedOut.
    QCOMPARE(handedOut.size(), list.size());
    for (std::size_t i = 0; i < handedOut.size(); ++i)
        QCOMPARE(QString::fromStdString(handedOut[i].dump()), QString::fromStdString(list[i].dump()));
    whole.erase("history");
    QCOMPARE(QString::fromStdString(rest.dump()), QString::fromStdString(whole.dump()));
}

void TestJsonStreamedList::refusesWhatTheWholeParseRefuses_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("cut short") << QByteArray(R"({"history":[{"id":"a"},{"id")");
    QTest::newRow("not JSON") << QByteArray("history");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("too deep inside an element") << (QByteArray(R"({"history":[)") + deep(70) + QByteArray("]}"));
    // The depth is outside the list, so the limit has to hold for the rest of the object as well.
    QTest::newRow("too deep outside") << (QByteArray(R"({"other":)") + deep(70) + QByteArray("}"));
}

void TestJsonStreamedList::refusesWhatTheWholeParseRefuses() {
    QFETCH(QByteArray, text);
    const std::string utf8 = text.toStdString();
    QVERIFY_THROWS_EXCEPTION(JsonReadError, boundedjson::parse(utf8));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, jsonstream::parseObjectStreamingList(utf8, "history", [](Json&&) {}));
    // For a sound object this reader only returns false, as listsOnTheirOwn() shows; here the
    // fault in the text must make it throw.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, jsonstream::parseListStreaming(utf8, [](Json&&) {}));

    // A wide element is refused as the whole parse refuses it.
    boundedjson::Limits narrow;
    // The outer object has one key and its element has three, so only the element breaks the limit
    // of two.
    narrow.maxObjectKeys = 2;
    const std::string wide = R"({"history":[{"a":1,"b":2,"c":3}]})";
    QVERIFY_THROWS_EXCEPTION(JsonReadError, boundedjson::parse(wide, narrow));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, jsonstream::parseObjectStreamingList(
                                                wide, "history", [](Json&&) {}, narrow));
}

void TestJsonStreamedList::listsOnTheirOwn_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("isList");
    QTest::newRow("records") << QByteArray(R"([{"id":"a","tags":["x"]},{"id":"b"}])") << true;
    QTest::newRow("empty") << QByteArray("[]") << true;
    QTest::newRow("scalars") << QByteArray(R"([1,"a",null,true])") << true;
    // A text that is no list is not an error: the reader returns false and hands nothing out, not
    // even the list inside the object.
    QTest::newRow("an object") << QByteArray(R"({"a":[1]})") << false;
    QTest::newRow("text") << QByteArray(R"("a")") << false;
}

void TestJsonStreamedList::listsOnTheirOwn() {
    QFETCH(QByteArray, text);
    QFETCH(bool, isList);
    const std::string utf8 = text.toStdString();
    const Json whole = boundedjson::parse(utf8);
    Json collected = Json::array();
    // The elements are put together again in the order they arrive, so the dump also checks that
    // order.
    QCOMPARE(jsonstream::parseListStreaming(utf8, [&](Json&& element) { collected.push_back(std::move(element)); }),
             isList);
    if (isList)
        QCOMPARE(QString::fromStdString(collected.dump()), QString::fromStdString(whole.dump()));
    else
        QVERIFY(collected.empty());
}

void TestJsonStreamedList::anElementRejectedByTheReaderStopsTheReading() {
    int seen = 0;
    const std::string text = R"({"history":[{"id":"a"},{"id":"b"},{"id":"c"}]})";
    QVERIFY_THROWS_EXCEPTION(JsonReadError, jsonstream::parseObjectStreamingList(text, "history", [&](Json&&) {
                                 // Thrown at the second of three elements. The exception must
                                 // reach the caller, and seen stays at 2 because the third is not
                                 // handed out.
                                 if (++seen == 2)
                                     throw JsonReadError("refused");
                             }));
    QCOMPARE(seen, 2);
}

QTEST_MAIN(TestJsonStreamedList)
#include "tst_json_streamed_list.moc"
