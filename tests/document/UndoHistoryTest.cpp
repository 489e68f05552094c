// The undo history on its own: a step holds only what it changed (its size does not grow with the
// illustration), a reorder keeps only the objects that moved, the oldest steps go past the step
// limit and the saved state with them, and nested steps are one.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "Rectangle.h"
#include "UndoHistory.h"

namespace {

DrawingObjectPtr Box(float x) {
    return std::make_shared<CRectangle>(RectF{x, 0.0f, x + 0.5f, 0.5f}, Color4{0.0f, 0.0f, 1.0f, 1.0f}, true);
}

ObjectList Boxes(int n) {
    ObjectList list;
    for (int i = 0; i < n; ++i) list.push_back(Box(static_cast<float>(i)));
    return list;
}

// The bytes of one step of each kind on a list of n boxes.
struct StepSizes {
    std::size_t move = 0;
    std::size_t toFront = 0;
    std::size_t remove = 0;
};

StepSizes SizesOn(int n) {
    StepSizes sizes;
    ObjectList list = Boxes(n);
    CUndoHistory history;
    const DrawingObjectPtr first = list.front();
    history.BeginStep("Move", list, {first});
    first->Translate(0.25f, 0.0f);
    EXPECT_TRUE(history.EndStep(list));
    sizes.move = history.Bytes();
    history.BeginStep("Bring to front", list, {});
    list.erase(list.begin());
    list.push_back(first);
    EXPECT_TRUE(history.EndStep(list));
    sizes.toFront = history.Bytes() - sizes.move;
    history.BeginStep("Delete", list, {});
    list.pop_back();
    EXPECT_TRUE(history.EndStep(list));
    sizes.remove = history.Bytes() - sizes.move - sizes.toFront;
    return sizes;
}

TEST(UndoHistoryTest, AStepHoldsOnlyWhatItChangedHoweverLargeTheIllustration) {
    const StepSizes small = SizesOn(10);
    const StepSizes large = SizesOn(5000);
    EXPECT_GT(small.move, 0u);
    EXPECT_EQ(large.move, small.move);
    // Moving the first of 5000 to the front shifts all the others, but only it moved.
    EXPECT_EQ(large.toFront, small.toFront);
    EXPECT_EQ(large.remove, small.remove);
}

TEST(UndoHistoryTest, AReorderIsUndoneAndRedoneExactly) {
    ObjectList list = Boxes(6);
    const ObjectList before = list;
    CUndoHistory history;
    history.BeginStep("Order", list, {});
    std::swap(list[1], list[4]);
    std::rotate(list.begin(), list.begin() + 2, list.end());
    ASSERT_TRUE(history.EndStep(list));
    const ObjectList after = list;
    ASSERT_TRUE(history.Undo(list));
    EXPECT_EQ(list, before);
    ASSERT_TRUE(history.Redo(list));
    EXPECT_EQ(list, after);
}

TEST(UndoHistoryTest, TheOldestStepsGoPastTheLimitAndTheSavedStateWithThem) {
    ObjectList list;
    CUndoHistory history;
    history.MarkSaved();
    const std::size_t extra = 5;
    for (std::size_t i = 0; i < CUndoHistory::kMaxSteps + extra; ++i) {
        history.BeginStep("Add", list, {});
        list.push_back(Box(0.0f));
        ASSERT_TRUE(history.EndStep(list));
    }
    EXPECT_EQ(history.Size(), CUndoHistory::kMaxSteps);
    EXPECT_EQ(history.Position(), CUndoHistory::kMaxSteps);
    std::size_t undone = 0;
    while (history.Undo(list)) ++undone;
    EXPECT_EQ(undone, CUndoHistory::kMaxSteps);
    // The first steps are beyond reach: their objects stay, and so does the modified state.
    EXPECT_EQ(list.size(), extra);
    EXPECT_FALSE(history.IsAtSaved());
    EXPECT_LE(history.Bytes(), CUndoHistory::kByteBudget);
}

TEST(UndoHistoryTest, NestedStepsAreOneAndANoChangeStepIsNotRecorded) {
    ObjectList list = Boxes(3);
    CUndoHistory history;
    history.BeginStep("Cut", list, {});
    history.BeginStep("Delete", list, {});
    list.pop_back();
    EXPECT_FALSE(history.EndStep(list));
    EXPECT_TRUE(history.IsStepOpen());
    EXPECT_TRUE(history.EndStep(list));
    EXPECT_EQ(history.Size(), 1u);
    EXPECT_EQ(history.UndoName(list), "Cut");
    history.BeginStep("Edit", list, {list.front()});
    EXPECT_FALSE(history.EndStep(list));
    EXPECT_EQ(history.Size(), 1u);
}

}  // namespace
