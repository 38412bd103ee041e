#include "JuceEditorView.h"
#include "JuceEffect.h"

namespace AAXClient
{

JuceEditorView::~JuceEditorView()
{
    messageLoop->call ([this]
    {
        removeFromParent();

        // The processor forgets its editor first, as JUCE's own clients have it do.
        if (editor != nullptr)
            editor->processor.editorBeingDeleted (editor.get());

        editor.reset();
    });
}

OrvaneAAX::EffectGUI* JuceEditorView::create()
{
    return new JuceEditorView();
}

OrvaneAAXResult JuceEditorView::attach (OrvaneAAX::EffectParameters& effect)
{
    auto* juceEffect = dynamic_cast<JuceEffect*> (&effect);

    if (juceEffect == nullptr || ! juceEffect->getProcessor().hasEditor())
        return kOrvaneAAX_ErrorNotImplemented;

    messageLoop->call ([this, juceEffect] { editor.reset (juceEffect->getProcessor().createEditorIfNeeded()); });
    return editor != nullptr ? kOrvaneAAX_Success : kOrvaneAAX_ErrorNotImplemented;
}

OrvaneAAXResult JuceEditorView::getViewSize (int32_t& width, int32_t& height) const
{
    if (editor == nullptr)
        return kOrvaneAAX_ErrorNotImplemented;

    messageLoop->call ([this, &width, &height]
    {
        width = editor->getWidth();
        height = editor->getHeight();
    });

    return kOrvaneAAX_Success;
}

// A second window gets the editor, and the first one keeps nothing of it: a host that asks for
// the view in a new window means to show it there, and may destroy the old window next, which
// would take an editor still inside it down with it.
OrvaneAAXResult JuceEditorView::openView (void* nativeParentWindow)
{
    if (editor == nullptr)
        return kOrvaneAAX_ErrorNotImplemented;

    messageLoop->call ([this, nativeParentWindow]
    {
        if (parentWindow == nativeParentWindow && editor->isOnDesktop())
            return;

        removeFromParent();
        editor->setVisible (true);
        editor->addToDesktop (0, nativeParentWindow);
        parentWindow = nativeParentWindow;
    });

    return kOrvaneAAX_Success;
}

void JuceEditorView::closeView() noexcept
{
    if (editor == nullptr)
        return;

    try
    {
        messageLoop->call ([this] { removeFromParent(); });
    }
    catch (...)
    {
        jassertfalse; // hiding a component throws nothing
    }
}

void JuceEditorView::removeFromParent()
{
    if (editor != nullptr && editor->isOnDesktop())
        editor->removeFromDesktop();

    parentWindow = nullptr;
}

} // namespace AAXClient
