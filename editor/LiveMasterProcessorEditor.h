#pragma once

#include "editor/CustomSliders.h"
#include "editor/LookAndFeels.h"
#include "processor/LiveMasterProcessor.h"

#include <array>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace painting
{
    class CoveredBoxes;
    struct OpaqueBox;
} // namespace painting

// The module page that the advanced view has open, stored as an int in activeModule.
enum class ModulePage
{
    none = 0,
    engine,
    output,
    eq,
    reverb,
    control
};

class LiveMasterProcessorEditor : public juce::AudioProcessorEditor,
                                  private juce::Timer,
                                  private juce::AudioProcessorValueTreeState::Listener
{
public:
    using UiLookAndFeel = EditorUiLookAndFeel;
    using KnobLookAndFeel = EditorKnobLookAndFeel;

    explicit LiveMasterProcessorEditor (LiveMasterProcessor& processorToEdit);
    ~LiveMasterProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // The parameters whose changes make the editor refresh its control states.
    static constexpr std::array<const char*, 20> watchedParameterIds {
        ids::engine::wildcardMode, ids::engine::wildcardHybridFx,
        ids::module::eq,           ids::module::dynamics,
        ids::module::saturation,   ids::module::reverb,
        ids::module::width,        ids::knobOn::gate,
        ids::knobOn::smack,        ids::knobOn::punch,
        ids::knobOn::loud,         ids::knobOn::width,
        ids::knobOn::air,          ids::knobOn::smart,
        ids::knobOn::live,         ids::knobOn::flavour,
        ids::knobOn::beast,        ids::knobOn::sub,
        ids::knobOn::detail,       ids::engine::adaptiveHit
    };

    // Every control is placed in this fixed design space, which one uniform scale and a centring
    // offset map onto the window.
    static constexpr int designWidth = 1240, designHeight = 840;

    struct DesignTransform
    {
        float scale = 1.0f;
        int offsetX = 0, offsetY = 0;

        juce::AffineTransform toAffine() const;
    };

    // The largest scale at which the design space fits a window of this size, centred in it.
    static DesignTransform designTransformFor (int width, int height);

    static constexpr int minimumWidth = 900, minimumHeight = 620;
    static constexpr int maximumWidth = 1680, maximumHeight = 1140;
    static constexpr int initialWidth = 1080, initialHeight = 732;

    static juce::Font uiFont (float size, bool bold);
    static juce::Font condensedFont (float size);
    static juce::Font titleFont (float size);

    // A proportion as a whole percentage, unlimited: 1.2 gives "120%", -0.05 gives "-5%".
    static juce::String percentText (float value);

    // Where the control guide writes each entry, in design coordinates: the title's band and the
    // body's box below it, with the font the body is written in.
    struct GuideEntryPlace
    {
        juce::String title, body;
        juce::Rectangle<int> titleArea, bodyArea;
        juce::Font bodyFont;
    };

    static std::vector<GuideEntryPlace> guidePlaces();

private:
    friend struct EditorTestAccess;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ControlAttachment = std::variant<std::monostate, std::unique_ptr<ButtonAttachment>,
                                           std::unique_ptr<ComboBoxAttachment>, std::unique_ptr<SliderAttachment>>;

    // Positions of the bindings held in controlAttachments.
    enum AttachmentSlot
    {
        bypassSlot,
        voiceModeSlot,
        wildcardSlot,
        wildcardHybridSlot,
        cuppedMicSlot,
        popFilterSlot,
        learnPercussionSlot,
        meterSlot,
        eqModuleSlot,
        dynModuleSlot,
        satModuleSlot,
        revModuleSlot,
        widthModuleSlot,
        limModuleSlot,
        linearPhaseSlot,
        firstKnobOnSlot,
        lookaheadSlot = firstKnobOnSlot + 12,
        responseProfileSlot,
        outputTargetSlot,
        mixModeSlot,
        venueSlot,
        notch1Slot,
        notch2Slot,
        notch3Slot,
        speakerSlot,
        outputPadSlot,
        autoGainSlot,
        numAttachmentSlots
    };

    void timerCallback() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Visibility, enablement and dimming of every control; ends with the layout and a repaint.
    void refreshControlStates();
    void setKnobActive (juce::Slider& knob, bool enabled, bool shown);
    // Setting a colour looks its name up in the framework's string pool even when the colour stays,
    // so a knob's text colour is set only when it changes.
    void setKnobTextColour (juce::Slider& knob, juce::uint32 colour);
    static void setControlActive (juce::Component& control, bool enabled, bool shown);
    // The selectors', the preset name's and two buttons' colours for the view; for the same reason as
    // the knobs' text colours, they are set again only when the view has changed since they were.
    void applyAdvancedStyle();

    // Layout and module pages.
    void updateScaleTransform();
    void toggleModulePage (ModulePage page);
    void updateModulePanels();
    void showOpenPage();
    void layoutSettingsPages();
    void layoutControlPage (bool placed);
    void layoutMacroKnobs();
    bool isPageOpen (ModulePage page) const;

    // A page's controls, in the order they are brought to the front when it opens.
    std::vector<juce::Component*> pageControls (ModulePage page);
    // The open page's controls; empty when none is open.
    std::vector<juce::Component*> openPageStack();
    // The macro knobs with their ON switches: the eight small ones of the grid, then the three large.
    std::array<std::pair<juce::Slider*, juce::ToggleButton*>, 11> knobsWithSwitches();

    // Brings each control to the front in turn, unless the controls already lie in the order that
    // this would leave them in: the moves would change nothing but cost a repaint each.
    void bringToFrontInOrder (const std::vector<juce::Component*>& sequence);

    // Knobs and sliders.
    void styleMacroKnob (juce::Slider& knob, juce::LookAndFeel& lookAndFeelToUse, bool large);
    void addMacroKnob (juce::Slider& knob, const char* parameterID, bool large);
    void addBar (juce::Slider& bar, double minimum, double maximum, double step, int decimals,
                 const juce::String& suffix, const char* parameterID);
    void addReverbSlider (juce::Slider& slider, double minimum, double maximum, double step);
    void addBlendSlider (juce::Slider& slider, const char* parameterID, const juce::String& tooltip);
    void useKnobLookAndFeel (juce::Component& component, juce::LookAndFeel& lookAndFeelToUse);
    void bindSlider (juce::Slider& slider, const char* parameterID);

    void addSmallMacroKnobs();
    void addLargeMacroKnobs();
    void addInputBars();
    void addReverbSliders();
    void addOutputBars();
    void addPathBlendSliders();
    void addTransientSliders();
    void addChainBlendSliders();
    void addNotchSliders();

    // Buttons, selectors and labels.
    void addKnobOnButton (juce::ToggleButton& toggle, const juce::String& text, const juce::String& tooltip);
    void styleLearnButton (juce::TextButton& button, const juce::String& text);
    void styleComboBox (juce::ComboBox& box);
    void addTextButton (juce::TextButton& button, const juce::String& text, bool togglesOnClick,
                        std::array<juce::uint32, 4> colours, const juce::String& tooltip,
                        void (LiveMasterProcessorEditor::*handler)());
    void addLabel (juce::Label& label, const juce::String& text, float fontSize, juce::uint32 colour,
                   juce::Justification justification);
    void addBoundSelector (juce::ComboBox& box, const juce::StringArray& items, int selectedId,
                           const juce::String& tooltip, AttachmentSlot slot, const char* parameterID);
    void bindButton (AttachmentSlot slot, juce::Button& button, const char* parameterID);
    void bindComboBox (AttachmentSlot slot, juce::ComboBox& box, const char* parameterID);
    void bindControlSlider (AttachmentSlot slot, juce::Slider& slider, const char* parameterID);

    void addModeToggles();
    void addLearnButtons();
    void addModuleToggles();
    void addPathLabels();
    void addTransientLabels();
    void addOutputSelectors();
    void addChainBlendLabels();
    void addKnobOnToggles();
    void addProfileControls();
    void addViewButtons();
    void addEngineSelectors();
    void addMicSelector();

    // Commands bound to the buttons, the unbound selectors and the name editor.
    // The profile slot that SAVE, LOAD and RENAME address: the selected one, or the first.
    int selectedProfileSlot() const;
    void showStatus (const juce::String& message);
    void onLearnKickClicked();
    void onLearnSnareClicked();
    void onLearnHiHatClicked();
    void onClearLearnClicked();
    void onCalibrateClicked();
    void onAnalyzeClicked();
    void onHelpClicked();
    void onDefaultClicked();
    void onFactoryPresetClicked();
    void onSaveClicked();
    void onLoadClicked();
    void onRenameClicked();
    void onPresetSlotChanged();
    void onAdvancedClicked();
    void onEngineTabClicked();
    void onOutputTabClicked();
    void onControlTabClicked();
    void onEqTabClicked();
    void onReverbTabClicked();
    void onCloseClicked();
    void onInfoClicked();
    void onUpdatesClicked();
    void onMicChanged();

    // The window's own painting, in design coordinates.
    juce::AffineTransform designToWindow() const;

    // Which of the parts that the window paints apart a repaint reaches; each part is skipped
    // where it does not. Found while the graphics context still draws in window pixels, where the
    // framework tests an area against the clip region itself: under the design transform it tests
    // only the region's bounds, so a repaint of the wave's two ends would draw everything between.
    struct PaintAreas
    {
        // Bit i: the wave's stretch i of waveChunkWidth.
        std::uint64_t waveChunks = ~std::uint64_t {};
        bool header = true, captions = true, status = true, pageBox = true, pageTitle = true, pageCaptions = true,
             analysis = true, calibration = true, overlayPanel = true, overlayStrip = true, guide = true,
             changelog = true, controlHeader = true;
    };

    static constexpr int waveChunkWidth = 40;

    // Whether a design area, with a margin for edge smoothing and glyphs, lies in the clip of a
    // context that draws in window pixels.
    bool reaches (const juce::Graphics& g, juce::Rectangle<int> designArea) const;
    static constexpr int paintMargin = 6;
    // Narrows the clip to a part's design area with that margin: a repaint of areas far apart
    // otherwise rasterises each shape across the whole span between them.
    static void clipToPart (juce::Graphics& g, juce::Rectangle<int> designArea);
    PaintAreas findPaintAreas (const juce::Graphics& g) const;
    bool isSwitchOn (const char* parameterID) const;
    // A parameter's raw value, or nullptr for a name the tree does not hold. The tree finds it by
    // name in a map; the refresh and the painting read the same few dozen 60 times a second, so each
    // is looked up once.
    const std::atomic<float>* rawParameter (const char* parameterID) const;
    void paintLevelWave (juce::Graphics& g) const;
    // The opaque boxes that a paint pass may draw over others: the overlay's panel, the changelog's
    // box on it, an open page's box and the ENGINE page's analysis box on that.
    static painting::OpaqueBox overlayPanelBox();
    static painting::OpaqueBox changelogPanelBox();
    static painting::OpaqueBox pagePanelBox (ModulePage page);
    static painting::OpaqueBox analysisPanelBox();
    // Fills one of them where the repaint reaches it, then tells the pass's opaque boxes that it is
    // done, so that what follows may draw over it.
    void fillOpaqueBox (juce::Graphics& g, const painting::OpaqueBox& box, bool reached) const;
    void paintHeader (juce::Graphics& g) const;
    void paintCaptions (juce::Graphics& g) const;
    void paintStatusLine (juce::Graphics& g) const;
    void paintPagePanel (juce::Graphics& g) const;
    void paintAnalysisBox (juce::Graphics& g) const;
    bool isCalibrationPanelShown() const;
    void paintCalibrationPanel (juce::Graphics& g) const;
    // One hit indicator of the calibration panel's chip row; its dot glows with the flash, 0..1.
    void drawHitChip (juce::Graphics& g, float x, const juce::String& label, float flash) const;
    void paintControlPageHeader (juce::Graphics& g) const;
    void paintOverlay (juce::Graphics& g) const;
    void paintChangelog (juce::Graphics& g) const;
    void paintGuide (juce::Graphics& g) const;
    // The overlay panel's title strip, the changelog's box and the guide's columns.
    static juce::Rectangle<int> overlayStripArea();
    static juce::Rectangle<int> changelogBox();
    static juce::Rectangle<int> guideArea();
    // Takes the next row of at most rowHeight off the top of a guide column, and the gap after it.
    static juce::Rectangle<int> takeRow (int rowHeight, juce::Rectangle<int>& area);
    static void drawGuideEntry (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& title,
                                const juce::String& body);

    //==============================================================================
    LiveMasterProcessor& processorRef;

    // Keeps the fonts made for the editor's texts while it is open; made before the look-and-feels,
    // which use them, and dropped after them.
    juce::SharedResourcePointer<EditorFontCache> fontCache;

    KnobLookAndFeel knobLookAndFeel;
    UiLookAndFeel uiLookAndFeel;

    PercentSlider gateKnob, smackKnob, loudnessKnob, widthKnob, airKnob, smartKnob, liveKnob, flavourKnob, beastKnob,
        subKnob, detailKnob, adaptMixSlider, eqBlendSlider, dynBlendSlider, satBlendSlider, revBlendSlider,
        widthBlendSlider, limBlendSlider, antiPopBlendSlider, makeupBlendSlider, subHarmBlendSlider,
        adaptMixBlendSlider, transientAttackSlider, transientSustainSlider;

    juce::Label transientTitleLabel;
    std::array<juce::Label, 2> transientLabels;
    juce::Label pathTitleLabel;
    std::array<juce::Label, 4> pathLabels;
    juce::ComboBox speakerBox, outputPadBox;
    juce::Label blendTitleLabel;
    std::array<juce::Label, 6> blendLabels;

    DecibelSlider inputGainSlider, eqLowSlider, eqMidSlider, eqHighSlider;
    PercentSlider liveReverbAmountSlider, liveReverbWidthSlider, liveReverbDuckSlider, flavourReverbAmountSlider,
        flavourReverbWidthSlider, flavourReverbDuckSlider;
    juce::Slider liveReverbDecaySlider, liveReverbPredelaySlider, liveReverbDampingSlider, liveReverbLowCutSlider,
        flavourReverbDecaySlider, flavourReverbPredelaySlider, flavourReverbDampingSlider, flavourReverbLowCutSlider;
    DecibelSlider outputGainSlider, limiterCeilingSlider;

    juce::ToggleButton bypassButton, voiceModeButton, wildcardButton, wildcardHybridButton, cuppedMicButton,
        popFilterButton, antiFeedbackButton, learnPercussionButton, autoGainButton, meterButton, eqModuleButton,
        dynModuleButton, satModuleButton, revModuleButton, widthModuleButton, limModuleButton, linearPhaseButton,
        gateOnButton, smackOnButton, punchOnButton, loudOnButton, widthOnButton, airOnButton, smartOnButton,
        liveOnButton, flavourOnButton, beastOnButton, subOnButton, detailOnButton;

    juce::TextButton advancedButton, engineTabButton, outputTabButton, controlTabButton, eqTabButton, reverbTabButton,
        closeButton, calibrateButton, analyzeButton, helpButton, learnKickButton, learnSnareButton, learnHiHatButton,
        clearLearnButton, defaultButton, factoryPresetButton, saveButton, loadButton, renameButton;

    juce::TextEditor presetNameEditor;
    juce::TextButton infoButton, updatesButton;
    juce::ComboBox lookaheadBox, presetSlotBox, responseProfileBox, outputTargetBox, mixModeBox, venueBox, micBox;
    FeedbackNotchSlider notch1Slider, notch2Slider, notch3Slider;

    juce::OwnedArray<SliderAttachment> sliderAttachments;
    std::array<ControlAttachment, numAttachmentSlots> controlAttachments;

    float uiScale = 1.0f;
    int uiOffsetX = 0, uiOffsetY = 0;
    float wavePhase = 0.0f;
    float displayLevel = 0.0f;
    bool infoOverlayOpen = false;
    bool changelogOpen = false;
    bool calibrationHelpOpen = false;
    bool advancedView = false;
    int activeModule = static_cast<int> (ModulePage::none);
    juce::String statusMessage;
    juce::String calibrationStatusText;
    int statusTicks = 0;
    float hitFlash[3] { 0.0f, 0.0f, 0.0f };

    // One refresh of the control states, asked for from any thread and run on the message thread.
    struct RefreshRequest : juce::AsyncUpdater
    {
        explicit RefreshRequest (LiveMasterProcessorEditor& editorToRefresh)
            : editor (editorToRefresh)
        {
        }
        void handleAsyncUpdate() override { editor.refreshControlStates(); }

        LiveMasterProcessorEditor& editor;
    };

    RefreshRequest refreshRequest { *this };

    // What the editor's own painting showed when it was last asked to repaint. The refresh asks
    // again only for the areas whose inputs have changed since; the controls repaint themselves.
    struct PaintedState
    {
        bool advancedView = false, infoOverlayOpen = false, changelogOpen = false, calibrationHelpOpen = false;
        int activeModule = 0;
        int knobSwitches = 0;
        float displayLevel = 0.0f, wavePhase = 0.0f;
        juce::String statusMessage;
        int statusTicks = 0;
        bool calibrating = false;
        std::array<float, 7> calibration {};
        juce::String calibrationStatusText;
        std::array<float, 3> hitFlash {};
        bool analyzing = false;
        std::array<float, 8> analysis {};
    };

    PaintedState capturePaintedState() const;
    void repaintWhatChanged();
    void repaintDesignArea (juce::Rectangle<int> area);
    // Repaints the parts of a design area left and right of an opaque box drawn over it, which must
    // span the area's height with its straight edges; with no box, the whole area.
    void repaintBeside (juce::Rectangle<int> area, juce::Rectangle<int> opaqueBox);

    PaintedState painted;
    bool paintedStateKnown = false;

    mutable std::vector<std::pair<const char*, const std::atomic<float>*>> rawParameters;
    std::vector<std::pair<const juce::Slider*, juce::uint32>> knobTextColours;
    // The view whose colours applyAdvancedStyle set last: 0 basic, 1 advanced, -1 none yet.
    int styledView = -1;

    // Set for the length of one paint pass; everything outside one is painted in full.
    PaintAreas paintAreas;
    // The opaque boxes of the paint pass under way, if any.
    painting::CoveredBoxes* coveredBoxes = nullptr;

    // Where the control guide writes its entries: fixed, and costly to find in every pass.
    const std::vector<GuideEntryPlace> guideLayout = guidePlaces();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveMasterProcessorEditor)
};
