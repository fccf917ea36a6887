/*
 * Tests the effect tree: which nodes update and render reach at a given time, how children are
 * sorted, how times are shifted and scaled, how variables link back to their node, and how a node
 * is written and read. Recording nodes append a line to one shared log when they are animated,
 * drawn, initialised or released, so a test builds a tree, calls into it and compares the log. The
 * log keeps growing until it is cleared, which tests do between calls they judge apart. The stream
 * tests compare against bytes put together by hand.
 */
#include "EffectTestSupport.h"
#include "TestSupport.h"
#include "params/Variable.h"
#include "efx/Track.h"
#include "math/Envelope.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using EffectTest::log;
using EffectTest::NullRenderer;
using EffectTest::recording;
using EffectTest::RecordingEffect;
using EFX::TimeRange;
using TestSupport::appendF32;
using TestSupport::appendString;
using TestSupport::appendU32;
using TestSupport::hex;

namespace {

// Comparing it with < or == gives false for every number, so it probes both the range check and
// the sort order.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A node of the tree that is not an effect node.
class PlainNode : public Core::Node {
public:
    void init() override {}
    void release() override {}
};

std::vector<std::string> names(const Core::Node& node)
{
    std::vector<std::string> out;
    for (const auto& child : node.getChildren())
        out.push_back(child->getName());
    return out;
}

// Both at and the cast to a reference throw, so a missing child or a plain node ends the test with
// an error instead of yielding a bad reference.
EFX::Node& child(const Core::Node& node, std::size_t i)
{
    return dynamic_cast<EFX::Node&>(*node.getChildren().at(i));
}

class EFXNode : public EffectTest::Fixture {};

// One tree and the nodes expected to run at time t. The tree comes from a function because the
// table is built during static initialisation, while the nodes should come into being inside the
// running test, after the fixture is set up.
struct TraversalCase {
    const char* name;
    std::function<Core::Ref<EFX::Node>()> build;
    float t;
    // Names in visiting order.
    std::vector<std::string> visited;
};

// GoogleTest finds this by argument lookup and prints the case's name; without it a failure would
// show the struct's raw bytes.
void PrintTo(const TraversalCase& c, std::ostream* out)
{
    *out << c.name;
}

const TraversalCase kTraversalCases[] = {
    {"RootRunsWhateverItsRange",
     [] {
         // Time 1 lies outside 5 to 6, yet the root runs: the range is checked for children, not
         // for the node the call starts from.
         Core::Ref<EFX::Node> root = recording("root", 5.0f, 6.0f);
         root->addChild(recording("a", 0.0f, 10.0f));
         return root;
     },
     1.0f, {"root", "a"}},
    {"InactiveSequenceHidesActiveChild",
     [] {
         // At time 5 the first sequence is over, so its child is not reached although 0 to 10
         // contains 5. The sequences themselves write no log line, which is why neither is listed.
         Core::Ref<EFX::Node> root = recording("root", 0.0f, 0.0f);
         Core::Ref<EFX::Node> off(new EFX::Sequence);
         off->setTimeRange(TimeRange(0.0f, 1.0f));
         off->addChild(recording("hidden", 0.0f, 10.0f));
         Core::Ref<EFX::Node> on(new EFX::Sequence);
         on->setTimeRange(TimeRange(4.0f, 6.0f));
         on->addChild(recording("shown", 0.0f, 10.0f));
         root->addChild(off);
         root->addChild(on);
         return root;
     },
     5.0f, {"root", "shown"}},
    {"OverlappingChildrenInListOrder",
     [] {
         // At 3.5 three ranges contain the time, while "after" starts at 4. The list order wins
         // over the start times: "late" comes before "early".
         Core::Ref<EFX::Node> root = recording("root", 0.0f, 0.0f);
         root->addChild(recording("late", 3.0f, 5.0f));
         root->addChild(recording("early", 0.0f, 10.0f));
         root->addChild(recording("after", 4.0f, 5.0f));
         root->addChild(recording("middle", 2.0f, 4.0f));
         return root;
     },
     3.5f, {"root", "late", "early", "middle"}},
    {"TimeIsAbsolute",
     [] {
         // Counted from the parent's start, time 13 would be 3 and "relative" would run; it does
         // not, so a child's range is on the same clock as its parent's.
         Core::Ref<EFX::Node> root = recording("root", 0.0f, 0.0f);
         Core::Ref<EFX::Node> parent = recording("parent", 10.0f, 20.0f);
         parent->addChild(recording("relative", 2.0f, 4.0f));
         parent->addChild(recording("absolute", 12.0f, 14.0f));
         root->addChild(parent);
         return root;
     },
     13.0f, {"root", "parent", "absolute"}},
    {"ChildrenOfChildrenInPreOrder",
     [] {
         // Time 1 is the end of "a" and the start of "b", and both run: ranges include both ends.
         Core::Ref<EFX::Node> root = recording("root", 0.0f, 0.0f);
         Core::Ref<EFX::Node> a = recording("a", 0.0f, 1.0f);
         a->addChild(recording("a1", 0.0f, 1.0f));
         a->addChild(recording("a2", 0.0f, 1.0f));
         root->addChild(a);
         root->addChild(recording("b", 1.0f, 2.0f));
         return root;
     },
     1.0f, {"root", "a", "a1", "a2", "b"}},
    {"NonEffectChildIsSkipped",
     [] {
         // The walk does not pass through a plain node, so the effect node below it stays
         // unvisited though its range fits.
         Core::Ref<EFX::Node> root = recording("root", 0.0f, 0.0f);
         Core::Ref<Core::Node> plain(new PlainNode);
         plain->addChild(recording("underPlain", 0.0f, 1.0f));
         root->addChild(plain);
         root->addChild(recording("b", 0.0f, 1.0f));
         return root;
     },
     0.5f, {"root", "b"}},
    {"NaNRangeNeverRuns",
     [] {
         // NaN at one end is enough to keep a node out, whichever end it is.
         Core::Ref<EFX::Node> root = recording("root", 0.0f, 0.0f);
         root->addChild(recording("nanStart", kNaN, 10.0f));
         root->addChild(recording("nanEnd", 0.0f, kNaN));
         return root;
     },
     0.5f, {"root"}},
};

class EFXNodeTraversal : public EffectTest::Fixture,
                         public ::testing::WithParamInterface<TraversalCase> {};

TEST_P(EFXNodeTraversal, UpdateAndRenderVisitTheActiveNodes)
{
    const TraversalCase& c = GetParam();
    const Core::Ref<EFX::Node> root = c.build();
    const std::string t = EffectTest::formatTime(c.t);
    std::vector<std::string> animated;
    std::vector<std::string> drawn;
    // One list serves both passes, as update and render must visit the same nodes in the same
    // order.
    for (const std::string& name : c.visited) {
        animated.push_back("animate " + name + " " + t);
        drawn.push_back("draw " + name + " " + t);
    }

    root->update(c.t);
    EXPECT_EQ(log(), animated);
    log().clear();
    NullRenderer renderer;
    root->render(renderer, c.t);
    EXPECT_EQ(log(), drawn);
}

INSTANTIATE_TEST_SUITE_P(Trees, EFXNodeTraversal,
                         ::testing::ValuesIn(kTraversalCases), TestSupport::CaseName());

TEST_F(EFXNode, TraversalStopsAtTheStoredDepthLimit)
{
    // Each node has at most one child, so the tree is a chain 44 nodes longer than the limit, and
    // the log size equals the depth reached, root included.
    const int levels = EFX::Node::kMaxTraversalDepth + 44;
    Core::Ref<EFX::Node> root = recording("n", 0.0f, 1.0f);
    EFX::Node* last = root.get();
    for (int i = 1; i < levels; ++i) {
        Core::Ref<EFX::Node> next = recording("n", 0.0f, 1.0f);
        last->addChild(next);
        // A raw pointer is enough here: the parent's child list keeps the node alive once the
        // handle goes out of scope.
        last = next.get();
    }
    root->update(0.5f);
    EXPECT_EQ(log().size(), static_cast<std::size_t>(EFX::Node::kMaxTraversalDepth));
    log().clear();
    NullRenderer renderer;
    root->render(renderer, 0.5f);
    EXPECT_EQ(log().size(), static_cast<std::size_t>(EFX::Node::kMaxTraversalDepth));
}

// The walk keeps what it found out about each child from frame to frame;
// whatever the list became in between, it visits the list as it is now.
TEST_F(EFXNode, WalkFollowsTheChildListAsItChangesBetweenFrames)
{
    const Core::Ref<EFX::Node> root = recording("root", 0.0f, 0.0f);
    root->addChild(recording("a", 0.0f, 1.0f));
    root->addChild(recording("b", 0.0f, 1.0f));
    const auto visited = [&root] {
        log().clear();
        root->update(0.5f);
        return log();
    };
    const auto animated = [](std::initializer_list<const char*> names) {
        std::vector<std::string> lines;
        for (const char* name : names)
            lines.push_back(std::string("animate ") + name + " 0.5");
        return lines;
    };
    EXPECT_EQ(visited(), animated({"root", "a", "b"}));

    // The edits below go straight into the list, past addChild, so the walk has to notice them by
    // itself.
    auto& children = root->getChildren();
    // "a" goes with its last handle; what takes its place may reuse its memory.
    children[0] = Core::Ref<Core::Node>(new PlainNode);
    EXPECT_EQ(visited(), animated({"root", "b"}));
    children[0] = recording("c", 0.0f, 1.0f);
    EXPECT_EQ(visited(), animated({"root", "c", "b"}));
    std::swap(children[0], children[1]);
    EXPECT_EQ(visited(), animated({"root", "b", "c"}));
    children.pop_back();
    EXPECT_EQ(visited(), animated({"root", "b"}));
    children.push_back(recording("d", 0.0f, 1.0f));
    children.push_back(recording("e", 2.0f, 3.0f));
    EXPECT_EQ(visited(), animated({"root", "b", "d"}));

    log().clear();
    NullRenderer renderer;
    root->render(renderer, 0.5f);
    EXPECT_EQ(log().size(), 3u);
}

TEST_F(EFXNode, NewNodeHasAnEmptyRangeAndModeZero)
{
    const Core::Ref<EFX::Node> node(new EFX::Sequence);
    EXPECT_EQ(node->getTimeRange(), TimeRange(0.0f, 0.0f));
    EXPECT_EQ(node->getDrawMode(), 0);
    EXPECT_TRUE(node->isActive(0.0f));
    EXPECT_FALSE(node->isActive(0.001f));
    node->getTimeRange().setEnd(2.0f);
    EXPECT_TRUE(node->isActive(2.0f));
}

// The owner link of the map is a back pointer: no count is taken by it, a
// variable kept beyond its node loses it, and the node's own init runs.
TEST_F(EFXNode, VariablesReachTheirNodeThroughARawLink)
{
    // Declared outside the block so that it outlives the node.
    Core::Ref<Core::StringVariable> name(new Core::StringVariable);
    {
        Core::Ref<RecordingEffect> effect = recording("fx", 0.0f, 1.0f);
        EXPECT_EQ(effect->getRefCount(), 1);
        effect->add("Name", name, "a name");
        EXPECT_EQ(name->owner(), static_cast<Core::Node*>(effect.get()));
        name->setReinitOnChange(true);
        name->setValue("x");
        // A change of value runs release first and init after it, once each.
        EXPECT_EQ(log(), (std::vector<std::string>{"release fx", "init fx"}));
        EXPECT_EQ(effect->getRefCount(), 1);
    }
    EXPECT_EQ(name->owner(), nullptr);
    // With no owner left there is nothing to reinitialise; the call must not reach for the
    // destroyed node.
    name->setValue("y");
}

// Sets a reinitOnChange default while its constructor still declares: init
// runs as this class's own, on a map that lacks what is declared later.
class EagerEffect : public EFX::Effect {
public:
    EagerEffect()
    {
        Core::Ref<Core::StringVariable> texture(new Core::StringVariable);
        add("Texture", texture, "texture name");
        texture->setConstant(true);
        texture->setReinitOnChange(true);
        // This call runs release and init at once, before "Size" is added. Virtual calls reach
        // this class's overrides because its own constructor body is already running.
        texture->setValue("first");
        Core::Ref<Core::FloatVariable> size(new Core::FloatVariable);
        add("Size", size, "size");
        size->setValue(3.0f);
    }

    void init() override
    {
        Core::StringValue texture;
        evaluate("Texture", 0.0f, &texture);
        Core::FloatValue size;
        // A marker: it stays untouched when the map holds no "Size", so -1 in the log means that
        // the variable was missing.
        size.setValue(-1.0f);
        evaluate("Size", 0.0f, &size);
        initDrawMode();
        log().push_back("init " + texture.value() + " " + EffectTest::formatTime(size.value()) +
                        " " + std::to_string(getDrawMode()));
    }
    void release() override { log().push_back("release"); }
};

TEST_F(EFXNode, ReinitDuringConstructionRunsTheClassOnTheHalfDeclaredMap)
{
    const Core::Ref<EagerEffect> effect(new EagerEffect);
    EXPECT_EQ(log(), (std::vector<std::string>{"release", "init first -1 1"}));
    EXPECT_EQ(effect->getRefCount(), 1);
    log().clear();
    // By now the constructor has declared everything, so the same init reads 3 for the size.
    dynamic_cast<Core::StringVariable&>(*effect->find("Texture")).setValue("second");
    EXPECT_EQ(log(), (std::vector<std::string>{"release", "init second 3 1"}));
}

TEST_F(EFXNode, ReorderChildWithAStrangerChangesNothing)
{
    const Core::Ref<EFX::Node> root(new EFX::Sequence);
    root->addChild(recording("c", 3.0f, 4.0f));
    root->addChild(recording("a", 1.0f, 2.0f));
    root->addChild(recording("b", 2.0f, 3.0f));
    // Same name and range as a child, but another object: membership goes by identity. The list is
    // out of order, so a sort that ran anyway would show.
    root->reorderChild(recording("a", 1.0f, 2.0f));
    root->reorderChild(Core::Ref<Core::Node>());
    EXPECT_EQ(names(*root), (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(EFXNode, ReorderChildSortsAllChildrenStably)
{
    const Core::Ref<EFX::Node> root(new EFX::Sequence);
    for (const auto& [name, start] : std::vector<std::pair<std::string, float>>{
             {"d", 3.0f}, {"b1", 1.0f}, {"c", 2.0f}, {"b2", 1.0f}, {"a", -1.0f}, {"b3", 1.0f}})
        root->addChild(recording(name, start, start + 5.0f));
    // Naming one child, here "c", sorts the whole list. The three nodes that start at 1 must keep
    // their order b1, b2, b3.
    root->reorderChild(root->getChildren()[2]);
    EXPECT_EQ(names(*root), (std::vector<std::string>{"a", "b1", "b2", "b3", "c", "d"}));
}

// NaN starts after every number, nodes without a range after those, each
// group in its old order.
TEST_F(EFXNode, ReorderChildPutsNaNStartsAndPlainNodesLast)
{
    const Core::Ref<EFX::Node> root(new EFX::Sequence);
    Core::Ref<Core::Node> plain(new PlainNode);
    plain->setName("plain");
    root->addChild(plain);
    root->addChild(recording("nan1", kNaN, 1.0f));
    root->addChild(recording("two", 2.0f, 3.0f));
    root->addChild(recording("nan2", kNaN, kNaN));
    root->addChild(recording("minusInf", -std::numeric_limits<float>::infinity(), 0.0f));
    root->addChild(recording("one", 1.0f, 3.0f));
    // A child without a range may be the one handed in, and the sort runs all the same. Minus
    // infinity is ordered like any number and goes first.
    root->reorderChild(plain);
    EXPECT_EQ(names(*root),
              (std::vector<std::string>{"minusInf", "one", "two", "nan1", "nan2", "plain"}));
}

// A float variable with keys at the given times.
Core::Ref<Core::FloatVariable> keyed(std::initializer_list<float> times)
{
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    for (float t : times)
        envelope->insertKey(Math::EnvelopeKey::createLinear(1.0f, t));
    Core::Ref<Core::FloatVariable> variable(new Core::FloatVariable);
    variable->setEnvelope(envelope);
    return variable;
}

// Follows the envelope from key to key and collects the times. The node must hold a float variable
// "Fade" with an envelope, as the root and the child of timedTree do; the grandchild has none.
std::vector<float> keyTimes(EFX::Node& node)
{
    auto* variable = dynamic_cast<Core::FloatVariable*>(node.find("Fade").get());
    std::vector<float> out;
    Math::Envelope& envelope = *variable->envelope();
    for (const Math::EnvelopeKey* key = envelope.firstKey(); key; key = envelope.nextKey(key))
        out.push_back(key->time);
    return out;
}

// root [10, 12] keys 10, 11.5; child [11, 12] keys 11, 12; grandchild
// [11.5, 12]; and a plain node, which has no times.
Core::Ref<EFX::Node> timedTree()
{
    Core::Ref<EFX::Node> root = recording("root", 10.0f, 12.0f);
    root->add("Fade", keyed({10.0f, 11.5f}), "fade");
    Core::Ref<EFX::Node> child = recording("child", 11.0f, 12.0f);
    child->add("Fade", keyed({11.0f, 12.0f}), "fade");
    child->addChild(recording("grandchild", 11.5f, 12.0f));
    root->addChild(child);
    root->addChild(Core::Ref<Core::Node>(new PlainNode));
    return root;
}

TEST_F(EFXNode, ShiftTimesMovesTheSubtreeAndBack)
{
    const Core::Ref<EFX::Node> root = timedTree();
    EFX::Node& c = child(*root, 0);
    EFX::Node& g = child(c, 0);
    // Halves are exact in float at this size, so the trip there and back can be compared for
    // equality without rounding slack.
    root->shiftTimes(2.5f);
    EXPECT_EQ(root->getTimeRange(), TimeRange(12.5f, 14.5f));
    EXPECT_EQ(c.getTimeRange(), TimeRange(13.5f, 14.5f));
    EXPECT_EQ(g.getTimeRange(), TimeRange(14.0f, 14.5f));
    EXPECT_EQ(keyTimes(*root), (std::vector<float>{12.5f, 14.0f}));
    EXPECT_EQ(keyTimes(c), (std::vector<float>{13.5f, 14.5f}));

    root->shiftTimes(-2.5f);
    EXPECT_EQ(root->getTimeRange(), TimeRange(10.0f, 12.0f));
    EXPECT_EQ(c.getTimeRange(), TimeRange(11.0f, 12.0f));
    EXPECT_EQ(g.getTimeRange(), TimeRange(11.5f, 12.0f));
    EXPECT_EQ(keyTimes(*root), (std::vector<float>{10.0f, 11.5f}));
    EXPECT_EQ(keyTimes(c), (std::vector<float>{11.0f, 12.0f}));
}

TEST_F(EFXNode, ScaleTimesScalesAboutTheNodesStart)
{
    const Core::Ref<EFX::Node> root = timedTree();
    EFX::Node& c = child(*root, 0);
    EFX::Node& g = child(c, 0);
    // All times scale about the root's start, 10, not about each node's own: the child's 11
    // becomes 10 + 1 * 2 = 12, the grandchild's 11.5 becomes 13, and the root's key at 11.5
    // follows to 13.
    root->scaleTimes(2.0f);
    EXPECT_EQ(root->getTimeRange(), TimeRange(10.0f, 14.0f));
    EXPECT_EQ(c.getTimeRange(), TimeRange(12.0f, 14.0f));
    EXPECT_EQ(g.getTimeRange(), TimeRange(13.0f, 14.0f));
    EXPECT_EQ(keyTimes(*root), (std::vector<float>{10.0f, 13.0f}));
    EXPECT_EQ(keyTimes(c), (std::vector<float>{12.0f, 14.0f}));
}

TEST_F(EFXNode, ScaleTimesByOneChangesNothing)
{
    const Core::Ref<EFX::Node> root = timedTree();
    root->scaleTimes(1.0f);
    EXPECT_EQ(root->getTimeRange(), TimeRange(10.0f, 12.0f));
    EXPECT_EQ(child(*root, 0).getTimeRange(), TimeRange(11.0f, 12.0f));
    EXPECT_EQ(child(child(*root, 0), 0).getTimeRange(), TimeRange(11.5f, 12.0f));
    EXPECT_EQ(keyTimes(child(*root, 0)), (std::vector<float>{11.0f, 12.0f}));
}

// "Intro" [1.5, 4] holding "Verse" [2, 3.5] and the string variable "Label".
std::string introBody()
{
    // A body is the name, the child count and children, the variable count and variables, then the
    // range's start and end. A type name stands before each child and variable, so that a reader
    // can create the object before reading its body. "Verse" has neither, hence its two zero
    // counts.
    std::string verse;
    appendString(verse, "Verse");
    appendU32(verse, 0);
    appendU32(verse, 0);
    appendF32(verse, 2.0f);
    appendF32(verse, 3.5f);

    std::string body;
    appendString(body, "Intro");
    appendU32(body, 1);
    appendString(body, "Sequence");
    body += verse;
    appendU32(body, 1);
    appendString(body, "StringVariable");
    appendString(body, "Label");
    appendString(body, "a label");
    body += TestSupport::bytes({1, 0, 0});
    appendString(body, "x");
    appendF32(body, 1.5f);
    appendF32(body, 4.0f);
    return body;
}

TEST_F(EFXNode, BodyIsNodeThenVariablesThenRange)
{
    const Core::Ref<EFX::Node> intro(new EFX::Sequence);
    intro->setName("Intro");
    intro->setTimeRange(TimeRange(1.5f, 4.0f));
    // The mode is set but has no place in the expected bytes: it is not stored.
    intro->setDrawMode(7);
    Core::Ref<EFX::Node> verse(new EFX::Sequence);
    verse->setName("Verse");
    verse->setTimeRange(TimeRange(2.0f, 3.5f));
    intro->addChild(verse);
    Core::Ref<Core::StringVariable> label(new Core::StringVariable);
    intro->add("Label", label, "a label");
    label->setConstant(true);
    label->setValue("x");

    std::ostringstream out;
    intro->write(out);
    EXPECT_EQ(hex(out.str()), hex(introBody()));
}

TEST_F(EFXNode, BodyReadsBack)
{
    const Core::Ref<EFX::Node> intro(new EFX::Sequence);
    std::istringstream in(introBody());
    intro->read(in);
    EXPECT_EQ(intro->getName(), "Intro");
    EXPECT_EQ(intro->getTimeRange(), TimeRange(1.5f, 4.0f));
    EXPECT_EQ(intro->getDrawMode(), 0);
    ASSERT_EQ(names(*intro), std::vector<std::string>{"Verse"});
    EXPECT_EQ(child(*intro, 0).getTimeRange(), TimeRange(2.0f, 3.5f));
    // The parent and owner links are not in the stream; reading sets them up again.
    EXPECT_EQ(intro->getChildren()[0]->getParent().get(), static_cast<Core::Node*>(intro.get()));
    const auto* label = dynamic_cast<Core::StringVariable*>(intro->find("Label").get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->value(), "x");
    EXPECT_EQ(label->owner(), static_cast<Core::Node*>(intro.get()));
    // Nothing may be left over: in a longer stream, unread bytes would be taken as the start of
    // the next item.
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
}

TEST_F(EFXNode, StoredVariableReplacesTheDeclaredOne)
{
    Core::Ref<EFX::Effect> stored = recording("fx", 0.0f, 1.0f);
    auto& mode = dynamic_cast<Core::EnumVariable&>(*stored->find("DrawMode"));
    mode.selectByName("additive");
    mode.setHidden(false);
    const Core::Ref<EFX::Effect> read =
        EffectTest::readStreamed<EFX::Effect>(EffectTest::streamed(stored));
    const auto& readMode = dynamic_cast<Core::EnumVariable&>(*read->find("DrawMode"));
    EXPECT_EQ(readMode.currentValue(), 9);
    EXPECT_FALSE(readMode.isHidden());
    EXPECT_EQ(readMode.owner(), static_cast<Core::Node*>(read.get()));
    // The read variable holds 9 while the node's draw mode is still 0: reading alone does not
    // carry the value over.
    EXPECT_EQ(read->getDrawMode(), 0);
}

}
