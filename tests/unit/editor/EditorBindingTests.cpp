/*
 * Checks from the editor's side that each slider, toggle and combo box is bound to its parameter:
 * it takes the parameter's range or choices, writes the parameter when moved and follows it when
 * the host sets it. Further tests cover selectors built after their parameters were set,
 * microphone item identifiers, profile slot names, the hidden anti-feedback switch, linked control
 * pairs, reset to the default, the mouse wheel and drag distances. EditorTestAccess lists the
 * bindings and reaches the controls; EditorFixture provides processor and editor.
 */
#include "EditorFixtures.h"

using editorFixtures::click;
using editorFixtures::EditorFixture;
using editorFixtures::mouseEventAt;
using editorFixtures::mouseEventAtCentre;
using editorFixtures::parameter;
using editorFixtures::plainValue;
using Kind = EditorTestAccess::SliderKind;

namespace
{
    // Sets a normalised 0 to 1 value and tells the host, the way a host change arrives, which the
    // binding must then carry to its control.
    void setNormalised (LiveMasterProcessor& processor, const juce::String& id, float normalised)
    {
        parameter (processor, id).setValueNotifyingHost (normalised);
    }

    float plainAt (LiveMasterProcessor& processor, const juce::String& id, float normalised)
    {
        auto& p = parameter (processor, id);
        // The round trip lands on the plain value the parameter will actually hold, so that
        // comparisons with the slider and the parameter do not fail on the parameter's snapping.
        return p.convertFrom0to1 (p.convertTo0to1 (p.convertFrom0to1 (normalised)));
    }

    // A wheel turn as a mouse or touchpad sends it.
    void turnWheel (juce::Slider& slider, float deltaY)
    {
        // Every field is set so the turn is one plain step, neither smooth nor inertial.
        juce::MouseWheelDetails wheel;
        wheel.deltaX = 0.0f;
        wheel.deltaY = deltaY;
        wheel.isReversed = false;
        wheel.isSmooth = false;
        wheel.isInertial = false;
        // Called on the slider itself, with no window to route the event.
        slider.mouseWheelMove (mouseEventAtCentre (slider, {}), wheel);
    }

    void dragBy (juce::Slider& slider, juce::Point<float> offset)
    {
        // The drag starts at the centre; the later events carry start too, so the slider measures
        // the offset from there.
        const auto start = slider.getLocalBounds().getCentre().toFloat();
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        slider.mouseDown (mouseEventAt (slider, start, left));
        slider.mouseDrag (mouseEventAt (slider, start + offset, left, true, start));
        slider.mouseUp (mouseEventAt (slider, start + offset, {}, true, start));
    }
} // namespace

// Every knob and slider takes its parameter's range, sets the parameter when moved and follows the
// parameter when the host changes it.
TEST_F (EditorFixture, EverySliderMovesItsParameterAndFollowsTheHost)
{
    for (const auto& binding : EditorTestAccess::sliders (*editor))
    {
        SCOPED_TRACE (binding.name);
        auto& slider = *binding.slider;
        const auto& range = parameter (processor, binding.parameterID).getNormalisableRange();

        // Both ends and the step of the slider must match the parameter's range.
        EXPECT_FLOAT_EQ ((float) slider.getMinimum(), range.start);
        EXPECT_FLOAT_EQ ((float) slider.getMaximum(), range.end);
        EXPECT_FLOAT_EQ ((float) slider.getInterval(), range.interval);

        // A plain value at 0.8 of the range, already on the parameter's grid.
        const auto gestureTarget = plainAt (processor, binding.parameterID, 0.8f);
        slider.setValue (gestureTarget, juce::sendNotificationSync);
        // The tolerance is a ten-thousandth of the range's span, so ranges of any size are held to
        // the same share.
        EXPECT_NEAR (plainValue (processor, binding.parameterID), gestureTarget, 1.0e-4 * (range.end - range.start));

        // A host change: the slider must show the value the parameter now holds, and the snapped
        // plain value at 0.3.
        setNormalised (processor, binding.parameterID, 0.3f);
        EXPECT_NEAR (slider.getValue(), plainValue (processor, binding.parameterID),
                     1.0e-4 * (range.end - range.start));
        EXPECT_NEAR (slider.getValue(), plainAt (processor, binding.parameterID, 0.3f),
                     1.0e-4 * (range.end - range.start));
    }
}

TEST_F (EditorFixture, EveryToggleMovesItsParameterAndFollowsTheHost)
{
    for (const auto& binding : EditorTestAccess::toggles (*editor))
    {
        SCOPED_TRACE (binding.name);
        auto& toggle = *binding.button;

        // METER is bound but never shown, so nobody can click it: its binding is driven directly.
        const auto shown = EditorTestAccess::showControl (*editor, toggle);
        // meterButton is the only binding that showControl does not show.
        EXPECT_EQ (shown, juce::String (binding.name) != "meterButton");
        // Clicks the toggle when it is shown, otherwise flips its state with a synchronous
        // notification so that the binding still runs.
        const auto press = [&]
        {
            if (shown)
                click (toggle);
            else
                toggle.setToggleState (! toggle.getToggleState(), juce::sendNotificationSync);
        };

        // Starts from off, so the first press must switch it on and write 1.
        setNormalised (processor, binding.parameterID, 0.0f);
        EXPECT_FALSE (toggle.getToggleState());

        press();
        EXPECT_TRUE (toggle.getToggleState());
        EXPECT_EQ (plainValue (processor, binding.parameterID), 1.0f);

        press();
        EXPECT_EQ (plainValue (processor, binding.parameterID), 0.0f);

        // The host switching it on again must reach the toggle.
        setNormalised (processor, binding.parameterID, 1.0f);
        EXPECT_TRUE (toggle.getToggleState());
    }
}

// Each selector lists its parameter's choices in the parameter's order, so an item's position is the
// choice index.
TEST_F (EditorFixture, EverySelectorListsItsChoicesAndMovesItsParameter)
{
    for (const auto& binding : EditorTestAccess::selectors (*editor))
    {
        SCOPED_TRACE (binding.name);
        auto& box = *binding.box;
        // Every selector must be bound to a choice parameter, or the next line's choices would not
        // exist.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, binding.parameterID));
        ASSERT_NE (choice, nullptr);
        ASSERT_EQ (box.getNumItems(), choice->choices.size());

        for (int i = 0; i < box.getNumItems(); ++i)
            EXPECT_EQ (box.getItemText (i), choice->choices[i]);

        const auto last = box.getNumItems() - 1;
        // Choosing the last item must set the choice index to the last one.
        box.setSelectedItemIndex (last, juce::sendNotificationSync);
        EXPECT_EQ (choice->getIndex(), last);

        // Normalised 0 is choice 0, which the box must select.
        setNormalised (processor, binding.parameterID, 0.0f);
        EXPECT_EQ (box.getSelectedItemIndex(), 0);
    }
}

TEST (EditorBindings, SelectorsShowTheParameterValueTheyFindWhenBound)
{
    LiveMasterProcessor processor;

    // Each listed choice parameter is set to its last choice before the editor exists.
    for (const auto* id :
         { ids::output::speaker, ids::output::pad, ids::output::limiterSpeed, ids::engine::responseProfile,
           ids::output::target, ids::engine::mixMode, ids::input::venue })
        setNormalised (processor, id, 1.0f);

    // Built afterwards, so each selector must read the current value when bound instead of waiting
    // for a change.
    LiveMasterProcessorEditor editor (processor);

    for (const auto& binding : EditorTestAccess::selectors (editor))
    {
        SCOPED_TRACE (binding.name);
        EXPECT_EQ (binding.box->getSelectedItemIndex(), binding.box->getNumItems() - 1);
    }
}

// The microphone selector is grouped by maker, so it works by item identifier: identifier k is
// choice index k - 1 of the microphone parameter.
TEST_F (EditorFixture, MicrophoneItemIdentifiersNameTheirChoice)
{
    auto& box = EditorTestAccess::micBox (*editor);
    auto* mic = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, ids::input::mic));
    ASSERT_NE (mic, nullptr);
    ASSERT_EQ (box.getNumItems(), mic->choices.size());

    // Item identifiers start at 1, since ComboBox treats identifier 0 as no selection: identifier
    // 1 names choice 0, identifier 5 choice 4.
    for (int i = 0; i < box.getNumItems(); ++i)
        EXPECT_EQ (box.getItemText (i), mic->choices[box.getItemId (i) - 1]) << "item " << i;

    EXPECT_EQ (box.getItemText (2), "Shure SM58");
    // The item at list position 2 carries the identifier microphoneItemId gives for its own
    // choice, not 3, so the list order differs from the choice order.
    EXPECT_EQ (box.getItemId (2), editorFixtures::microphoneItemId (Microphone::shureSm58));
}

TEST (EditorBindings, ProfileSlotsAreListedByTheirNames)
{
    LiveMasterProcessor processor;
    // Profile indices start at 0: these name slots 1 and 3, while slot 2 keeps its default name.
    processor.setProfileName (0, "Warm-up");
    processor.setProfileName (2, "Stage A");

    LiveMasterProcessorEditor editor (processor);
    auto& slots = EditorTestAccess::presetSlotBox (editor);

    ASSERT_EQ (slots.getNumItems(), 5);
    EXPECT_EQ (slots.getItemText (0), "Warm-up");
    EXPECT_EQ (slots.getItemText (1), "Profile 2");
    EXPECT_EQ (slots.getItemText (2), "Stage A");
    // Identifiers are list positions plus one: position 4 has identifier 5.
    EXPECT_EQ (slots.getItemId (4), 5);
    // Slot 1 starts selected, and the name field shows its name.
    EXPECT_EQ (slots.getSelectedId(), 1);
    EXPECT_EQ (EditorTestAccess::presetNameEditor (editor).getText(), "Warm-up");
}

TEST_F (EditorFixture, AntiFeedbackSwitchIsAHiddenUnboundChild)
{
    auto& antiFeedback = EditorTestAccess::antiFeedbackButton (*editor);
    // A child of the editor yet hidden.
    EXPECT_EQ (antiFeedback.getParentComponent(), editor.get());
    EXPECT_FALSE (antiFeedback.isVisible());

    const auto before = plainValue (processor, ids::input::antiFeedback);
    // Given a size so the click lands on it; the parameter must stay as it was.
    antiFeedback.setSize (60, 20);
    click (antiFeedback);
    EXPECT_EQ (plainValue (processor, ids::input::antiFeedback), before);

    const auto shown = antiFeedback.getToggleState();
    // Flips the parameter; the unbound button must keep its state.
    setNormalised (processor, ids::input::antiFeedback, before > 0.5f ? 0.0f : 1.0f);
    EXPECT_EQ (antiFeedback.getToggleState(), shown);
}

// The "Live Space" and "Flavour" amounts and the adaptive mix each have two controls, which always show
// the same value.
TEST_F (EditorFixture, LinkedPairsMoveTogether)
{
    // Each pair named by its two component names.
    const std::pair<const char*, const char*> pairs[] { { "liveKnob", "liveReverbAmountSlider" },
                                                        { "flavourKnob", "flavourReverbAmountSlider" },
                                                        { "adaptMixSlider", "adaptMixBlendSlider" } };

    for (const auto& [first, second] : pairs)
    {
        SCOPED_TRACE (first);
        auto& a = EditorTestAccess::slider (*editor, first);
        auto& b = EditorTestAccess::slider (*editor, second);

        // Setting either control must move the other, checked one way and then back.
        a.setValue (0.9, juce::sendNotificationSync);
        EXPECT_NEAR (b.getValue(), 0.9, 1.0e-6);

        b.setValue (0.15, juce::sendNotificationSync);
        EXPECT_NEAR (a.getValue(), 0.15, 1.0e-6);
    }
}

// A double-click, or a click with Alt held, returns any knob or slider to its parameter's default.
TEST_F (EditorFixture, DoubleClickAndAltClickResetToTheDefault)
{
    // The adapt blend takes input only while Adaptive Hit is on.
    setNormalised (processor, ids::engine::adaptiveHit, 1.0f);

    for (const auto& binding : EditorTestAccess::sliders (*editor))
    {
        SCOPED_TRACE (binding.name);
        auto& slider = *binding.slider;
        auto& p = parameter (processor, binding.parameterID);
        // The pre-delay bars are never shown but still follow their parameters.
        EditorTestAccess::showControl (*editor, slider);
        // The default as a plain value, the one double-click and Alt-click must restore.
        const auto defaultPlain = p.convertFrom0to1 (p.getDefaultValue());
        // The end opposite the default, so the reset must move the value: a default of 0.3 sends
        // it to 1.
        const auto awayFromDefault = p.getDefaultValue() > 0.5f ? 0.0f : 1.0f;

        p.setValueNotifyingHost (awayFromDefault);
        slider.mouseDoubleClick (mouseEventAtCentre (slider, juce::ModifierKeys::leftButtonModifier));
        EXPECT_NEAR (plainValue (processor, binding.parameterID), defaultPlain,
                     1.0e-5f * std::abs (defaultPlain) + 1.0e-6f);

        p.setValueNotifyingHost (awayFromDefault);
        click (slider, juce::ModifierKeys::altModifier);
        EXPECT_NEAR (plainValue (processor, binding.parameterID), defaultPlain,
                     1.0e-5f * std::abs (defaultPlain) + 1.0e-6f);
    }
}

// The wheel does nothing over a macro knob (it would turn a knob by accident while scrolling) but
// moves every bar.
TEST_F (EditorFixture, WheelMovesBarsButNotKnobs)
{
    for (const auto& binding : EditorTestAccess::sliders (*editor))
    {
        SCOPED_TRACE (binding.name);
        // The middle of the range, so a turn has room to move the value.
        setNormalised (processor, binding.parameterID, 0.5f);
        const auto before = plainValue (processor, binding.parameterID);

        turnWheel (*binding.slider, 0.25f);

        // A positive deltaY must raise a bar; a knob must stay exactly where it was.
        if (binding.kind == Kind::bar)
            EXPECT_GT (plainValue (processor, binding.parameterID), before);
        else
            EXPECT_EQ (plainValue (processor, binding.parameterID), before);
    }
}

// A small knob covers its range in 180 pixels of drag, a large one in 210, right or up.
TEST_F (EditorFixture, KnobDragCoversTheRangeInItsDistance)
{
    for (const auto& binding : EditorTestAccess::sliders (*editor))
    {
        if (binding.kind == Kind::bar)
            continue;

        SCOPED_TRACE (binding.name);
        // A drag only counts on a shown control, so showing must succeed.
        ASSERT_TRUE (EditorTestAccess::showControl (*editor, *binding.slider));
        const auto fullDrag = binding.kind == Kind::smallKnob ? 180.0f : 210.0f;

        setNormalised (processor, binding.parameterID, 0.0f);
        // From 0, half the full distance to the right must reach half the range: 90 pixels on a
        // small knob, 105 on a large one, giving a plain 0.5, which holds for knobs ranging from 0
        // to 1.
        dragBy (*binding.slider, { fullDrag / 2.0f, 0.0f });
        EXPECT_NEAR (plainValue (processor, binding.parameterID), 0.5f, 1.0e-4f);

        setNormalised (processor, binding.parameterID, 0.0f);
        // Negative y is up; a quarter of the distance, 45 pixels on a small knob, gives 0.25.
        dragBy (*binding.slider, { 0.0f, -fullDrag / 4.0f });
        EXPECT_NEAR (plainValue (processor, binding.parameterID), 0.25f, 1.0e-4f);
    }
}
