// Asking an object for its interfaces: the answers are remembered by the object's class, so the same question asked
// of objects whose interfaces lie at other places, of an object still being built, or on several threads at once
// must answer as the language's own cast does.
#include "platform/uComObj.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class IFirst : public virtual IUnknown {
public:
    virtual int First() = 0;
};
class ISecond : public virtual IUnknown {
public:
    virtual int Second() = 0;
};
class IThird : public virtual IUnknown {
public:
    virtual int Third() = 0;
};

// A shared base with data of its own lies after all the rest of an object: elsewhere in each class.
class IState : public virtual IUnknown {
public:
    virtual int State() = 0;
    int Kept[4] = {};
};

class TFirstSecond : public TComObject, public IFirst, public ISecond {
public:
    int First() override { return 11; }
    int Second() override { return 12; }
};

// The same interfaces in another order, and one more: each lies elsewhere in the object.
class TSecondFirstThird : public TComObject, public ISecond, public IFirst, public IThird {
public:
    int First() override { return 21; }
    int Second() override { return 22; }
    int Third() override { return 23; }
};

class TDerived : public TFirstSecond, public IThird {
public:
    int First() override { return 31; }
    int Third() override { return 33; }
};

// Asks itself for its interfaces while its own part of the object is being built: the part being built has its
// own (its third) and none of the whole object's (the second), and its shared base lies elsewhere in a whole object
// of another class than in one of its own.
class TBuilding : public TComObject, public IFirst, public IThird, public virtual IState {
public:
    TBuilding()
    {
        IState *base = this;
        SecondWhileBuilt = InterfaceCast<ISecond>(base) != nullptr;
        ThirdWhileBuilt = InterfaceCast<IThird>(base) == static_cast<IThird *>(this);
    }
    int First() override { return 41; }
    int Third() override { return 43; }
    int State() override { return 44; }
    bool SecondWhileBuilt = true, ThirdWhileBuilt = false;
};
class TBuiltLater : public TBuilding, public ISecond {
public:
    int Second() override { return 52; }
};

// Hands out the third interface of another object it holds.
class TWrapper : public TComObject, public IFirst {
public:
    int First() override { return 61; }
    IUnknown *QueryInterfaceFallback(const std::type_info &Type) override
    {
        return Type == typeid(IThird) ? static_cast<IThird *>(Inner.get()) : nullptr;
    }
    ComPtr<TSecondFirstThird> Inner = MakeCom<TSecondFirstThird>();
};

struct TExpected {
    int First, Second, Third; // 0: the object has no such interface
};

int Answer(const ComPtr<IFirst> &P) { return P ? P->First() : 0; }
int Answer(const ComPtr<ISecond> &P) { return P ? P->Second() : 0; }
int Answer(const ComPtr<IThird> &P) { return P ? P->Third() : 0; }

} // namespace

TEST(ComQuery, EachInterfaceIsFoundWhereverTheClassPutItAskedFromAnyOther)
{
    const std::vector<std::pair<ComPtr<IUnknown>, TExpected>> objects = {
        {ComPtr<IUnknown>(static_cast<IFirst *>(new TFirstSecond)), {11, 12, 0}},
        {ComPtr<IUnknown>(static_cast<IFirst *>(new TSecondFirstThird)), {21, 22, 23}},
        {ComPtr<IUnknown>(static_cast<IFirst *>(new TDerived)), {31, 12, 33}},
        {ComPtr<IUnknown>(static_cast<IFirst *>(new TBuiltLater)), {41, 52, 43}},
        {ComPtr<IUnknown>(static_cast<IFirst *>(new TBuilding)), {41, 0, 43}},
    };
    // Asked again and again, the objects in turn, from each interface the object has.
    for (int round = 0; round < 3; ++round) {
        for (const auto &[object, expected] : objects) {
            SCOPED_TRACE(typeid(*object.get()).name());
            EXPECT_EQ(Answer(object.query<IFirst>()), expected.First);
            EXPECT_EQ(Answer(object.query<ISecond>()), expected.Second);
            EXPECT_EQ(Answer(object.query<IThird>()), expected.Third);
            if (const ComPtr<ISecond> second = object.query<ISecond>()) {
                EXPECT_EQ(Answer(second.query<IFirst>()), expected.First);
                EXPECT_EQ(Answer(second.query<IThird>()), expected.Third);
                EXPECT_TRUE(SameObject(second.get(), object.get()));
            }
            if (const ComPtr<IThird> third = object.query<IThird>()) {
                EXPECT_EQ(Answer(third.query<ISecond>()), expected.Second);
            }
        }
    }
}

TEST(ComQuery, AnObjectBeingBuiltAnswersAsThePartBuiltSoFar)
{
    // Objects of the part's class and of the whole's, in turn: each answers for itself, while being built and after.
    for (int round = 0; round < 2; ++round) {
        auto *plain = new TBuilding;
        const ComPtr<IUnknown> plainHeld(static_cast<IFirst *>(plain));
        EXPECT_FALSE(plain->SecondWhileBuilt);
        EXPECT_TRUE(plain->ThirdWhileBuilt);
        EXPECT_FALSE(plainHeld.query<ISecond>());
        EXPECT_EQ(Answer(plainHeld.query<IThird>()), 43);
        auto *later = new TBuiltLater;
        const ComPtr<IUnknown> held(static_cast<IFirst *>(later));
        EXPECT_FALSE(later->SecondWhileBuilt);
        EXPECT_TRUE(later->ThirdWhileBuilt);
        EXPECT_EQ(Answer(held.query<ISecond>()), 52);
        EXPECT_EQ(Answer(held.query<IThird>()), 43);
    }
}

TEST(ComQuery, AnInterfaceHandedOutForAnotherObjectIsFoundEachTime)
{
    const ComPtr<IFirst> wrapper(new TWrapper);
    for (int round = 0; round < 2; ++round) {
        const ComPtr<IThird> third = wrapper.query<IThird>();
        ASSERT_TRUE(third);
        EXPECT_EQ(third->Third(), 23);
        EXPECT_FALSE(wrapper.query<ISecond>());
    }
}

TEST(ComQuery, ThreadsAskingAtOnceGetTheirOwnRightAnswers)
{
    std::vector<ComPtr<IUnknown>> objects;
    for (int i = 0; i < 8; ++i) {
        objects.emplace_back(static_cast<IFirst *>(new TSecondFirstThird));
        objects.emplace_back(static_cast<IFirst *>(new TFirstSecond));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&objects, &wrong, t] {
            for (int i = 0; i < 20000; ++i) {
                const ComPtr<IUnknown> &object = objects[(i + t) % objects.size()];
                const bool full = (i + t) % 2 == 0;
                const ComPtr<IThird> third = object.query<IThird>();
                const ComPtr<ISecond> second = object.query<ISecond>();
                if (Answer(third) != (full ? 23 : 0) || Answer(second) != (full ? 22 : 12))
                    ++wrong;
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}
