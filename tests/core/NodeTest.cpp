/*
 * Checks the node tree: its stored form, the order of searches and walks, the rules for child
 * lists and parent links, and trees too deep for recursion. TestNode reports its init and release
 * calls to a list that the fixture owns, reached through a static pointer, so tests can compare
 * the order of visits. The fixture registers the classes before each test, because reading a tree
 * creates its nodes from stored class names.
 */
#include "core/Node.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using TestSupport::appendString;
using TestSupport::appendU32;
using TestSupport::hex;

namespace {

// Points at the running test's list; null turns recording off.
std::vector<std::string>* s_visits = nullptr;

// A concrete node that records its init and release calls.
class TestNode : public Core::Node {
public:
    void init() override { record("init "); }
    void release() override { record("release "); }

private:
    void record(const char* what)
    {
        if (s_visits)
            s_visits->push_back(what + getName());
    }
};

Core::Ref<Core::Node> makeNode(const std::string& name)
{
    Core::Ref<Core::Node> node(new TestNode);
    node->setName(name);
    return node;
}

class NodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Core::CreatorRegistry::instance().registerClass<TestNode>("TestNode");
        // Makes Resource known, which the test of a wrong child class needs: the read has to
        // recognise the class to refuse it by type.
        Core::CreatorRegistry::instance().registerCoreClasses();
        s_visits = &m_visits;
    }
    void TearDown() override
    {
        // Cleared before the fixture and its list are destroyed, so a later release call has
        // nothing to write into.
        s_visits = nullptr;
        Core::CreatorRegistry::destroyInstance();
    }

    // root(A(A1), B)
    static Core::Ref<Core::Node> sampleTree()
    {
        Core::Ref<Core::Node> root = makeNode("root");
        Core::Ref<Core::Node> a = makeNode("A");
        a->addChild(makeNode("A1"));
        root->addChild(a);
        root->addChild(makeNode("B"));
        return root;
    }

    // A chain of nodes `depth` levels deep, as stored bytes.
    static std::string chainStream(int depth)
    {
        // A node is stored as class name, own name and child count, and its children follow at
        // once, so a chain is a flat run of records. Depth 2 gives TestNode, n, 1, then TestNode,
        // n, 0.
        std::string out;
        for (int i = 0; i < depth; ++i) {
            appendString(out, "TestNode");
            appendString(out, "n");
            appendU32(out, i + 1 < depth ? 1 : 0);
        }
        return out;
    }

    std::vector<std::string> m_visits;
};

TEST_F(NodeTest, LeafStreamsAsNameAndZeroCount)
{
    TestNode leaf;
    leaf.setName("leaf");
    std::ostringstream out;
    // write() on the node itself stores no class name; writeObject() puts that in front.
    leaf.write(out);
    std::string expected;
    appendString(expected, "leaf");
    appendU32(expected, 0);
    EXPECT_EQ(hex(out.str()), hex(expected));
}

TEST_F(NodeTest, TreeRoundTripsWithParentLinks)
{
    const Core::Ref<Core::Node> root = sampleTree();
    std::ostringstream out;
    Core::writeObject(out, root);
    std::istringstream in(out.str());
    const Core::Ref<Core::Node> back = Core::readObject<Core::Node>(in);
    ASSERT_EQ(back->getChildren().size(), 2u);
    const Core::Ref<Core::Node> a = back->getChildren()[0];
    EXPECT_EQ(a->getName(), "A");
    // The stream holds no parent links, so the read has to set them while it adds the children.
    EXPECT_TRUE(a->getParent() == back);
    EXPECT_EQ(a->getChildren()[0]->getName(), "A1");
    EXPECT_TRUE(a->getChildren()[0]->getParent() == a);
    EXPECT_TRUE(back->getParent() == nullptr);
}

TEST_F(NodeTest, ChildOfAnotherClassFailsTheRead)
{
    std::string stream;
    appendString(stream, "TestNode");
    appendString(stream, "root");
    appendU32(stream, 1);
    // A complete and valid Resource record follows, so the type of the child is what fails the
    // read, not a short stream.
    appendString(stream, "Resource");
    appendU32(stream, 0);
    appendString(stream, "r");
    appendU32(stream, 0);
    std::istringstream in(stream);
    TestSupport::expectRuntimeError([&] { Core::readObject<Core::Node>(in); },
                                    "unable to read class Core::Node but found class Core::Streamable *");
}

TEST_F(NodeTest, FindIsPreOrder)
{
    const Core::Ref<Core::Node> root = sampleTree();
    // Both A1 and B are now "x". A1 lies deeper but comes earlier in pre-order, so it is the one
    // found.
    root->getChildren()[0]->getChildren()[0]->setName("x");
    root->getChildren()[1]->setName("x");
    EXPECT_TRUE(root->find("x") == root->getChildren()[0]->getChildren()[0]);
    // The node searched from is compared before its children, and the case of letters counts.
    root->getChildren()[0]->setName("root");
    EXPECT_TRUE(root->find("root") == root);
    EXPECT_TRUE(root->find("ROOT") == nullptr);
}

TEST_F(NodeTest, WalksArePreOrder)
{
    const Core::Ref<Core::Node> root = sampleTree();
    root->initTree();
    // Release goes in the same order as init, parent before children, not in reverse.
    root->releaseTree();
    const std::vector<std::string> expected = {"init root", "init A", "init A1", "init B",
                                               "release root", "release A", "release A1", "release B"};
    EXPECT_EQ(m_visits, expected);
}

TEST_F(NodeTest, ChildListKeepsEachObjectOnce)
{
    const Core::Ref<Core::Node> root = makeNode("root");
    const Core::Ref<Core::Node> child = makeNode("c");
    root->addChild(child);
    root->addChild(child);
    EXPECT_EQ(root->getChildren().size(), 1u);
    EXPECT_TRUE(child->getParent() == root);
}

TEST_F(NodeTest, RemovingClearsOnlyALinkToTheRemover)
{
    const Core::Ref<Core::Node> first = makeNode("first");
    const Core::Ref<Core::Node> second = makeNode("second");
    const Core::Ref<Core::Node> child = makeNode("c");
    first->addChild(child);
    // Adding to a second node moves the parent link there but leaves the child in the first node's
    // list as well.
    second->addChild(child);
    ASSERT_TRUE(child->getParent() == second);

    // Not a child of this node at all: nothing changes.
    const Core::Ref<Core::Node> stranger = makeNode("s");
    stranger->removeChild(child);
    EXPECT_TRUE(child->getParent() == second);

    // Removed from a list, but its parent is the other node.
    first->removeChild(child);
    EXPECT_TRUE(first->getChildren().empty());
    EXPECT_TRUE(child->getParent() == second);

    second->removeChild(child);
    EXPECT_TRUE(child->getParent() == nullptr);

    second->addChild(child);
    // detach() goes through the parent link, so the list it leaves is the second node's.
    child->detach();
    EXPECT_TRUE(second->getChildren().empty());
    EXPECT_TRUE(child->getParent() == nullptr);
}

TEST_F(NodeTest, ChildThatOutlivesItsParentLosesTheLink)
{
    Core::Ref<Core::Node> root = makeNode("root");
    const Core::Ref<Core::Node> child = makeNode("c");
    root->addChild(child);
    // This drops the last reference to the root while the child lives on through its own handle.
    // The link must be cleared then, or it would point at a destroyed node.
    root.reset();
    EXPECT_TRUE(child->getParent() == nullptr);
    // Detaching a node that has no parent is allowed.
    child->detach();
}

TEST_F(NodeTest, DeepestReadableTreeReadsWalksAndDies)
{
    std::istringstream in(chainStream(Core::Node::kMaxStreamDepth));
    Core::Ref<Core::Node> root = Core::readObject<Core::Node>(in);
    root->initTree();
    root->releaseTree();
    // One init and one release for each node.
    EXPECT_EQ(m_visits.size(), 2u * Core::Node::kMaxStreamDepth);
    std::ostringstream out;
    Core::writeObject(out, root);
    EXPECT_EQ(out.str(), chainStream(Core::Node::kMaxStreamDepth));
    root.reset();

    // A single level past the limit must be refused, which shows that the limit itself is the last
    // depth accepted.
    std::istringstream tooDeep(chainStream(Core::Node::kMaxStreamDepth + 1));
    TestSupport::expectRuntimeError([&] { Core::readObject<Core::Node>(tooDeep); },
                                    "node tree nested too deeply");
}

TEST_F(NodeTest, TreeBuiltInCodeWalksAndDiesWithoutRecursion)
{
    // Recording is off here, as the walks would otherwise add 400,002 entries.
    s_visits = nullptr;
    Core::Ref<Core::Node> root = makeNode("root");
    Core::Ref<Core::Node> tip = root;
    // The tip moves down one node each round. At 200,000 levels a walk or destructor that called
    // itself once a level could exhaust the stack.
    for (int i = 0; i < 200000; ++i) {
        Core::Ref<Core::Node> next = makeNode("n");
        tip->addChild(next);
        tip = next;
    }
    // Leaves the root's handle as the one reference from outside, so the reset at the end really
    // destroys the whole chain.
    tip.reset();
    EXPECT_TRUE(root->find("missing") == nullptr);
    root->initTree();
    root->releaseTree();
    // Deeper than a stream may hold: refused rather than written unreadable.
    std::ostringstream out;
    TestSupport::expectRuntimeError([&] { Core::writeObject(out, root); }, "node tree nested too deeply");
    root.reset();
}

}
