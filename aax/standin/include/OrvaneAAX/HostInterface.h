/*
    The plain C interface between an AAX host and a module built on our AAX stand-in layer.

    The stand-in layer takes the place of the vendor's AAX library on machines that do not have
    it: it carries the module's seven entry points, collects the effect description that the
    plug-in's client fills in, and turns the host's calls on an effect instance into calls on the
    client's objects. Everything a host sees is declared here, in C, so that a host needs nothing
    but this header and dlopen/dlsym.

    Call order for a host:
        ACFStartup -> ACFRegisterPlugin -> ACFGetClassFactory -> create, use and destroy effects
        -> ACFCanUnloadNow -> ACFShutdown

    Threads: the entry points, effect creation and destruction, initialisation, chunks and the
    editor view belong to the host's message thread. `process` belongs to the audio thread and
    never runs at the same time as `initialise` or `destroyEffect` on the same effect; parameter
    values may be read and set from any thread.
*/
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined (ORVANE_AAX_BUILDING_MODULE)
 #if defined (_WIN32)
  #define ORVANE_AAX_EXPORT __declspec (dllexport)
 #else
  #define ORVANE_AAX_EXPORT __attribute__ ((visibility ("default")))
 #endif
#else
 #define ORVANE_AAX_EXPORT
#endif

/* The version of this interface that ACFGetSDKVersion reports: major in the upper 32 bits. */
#define ORVANE_AAX_INTERFACE_VERSION ((uint64_t) 1 << 32)

//==============================================================================
/* Results. Every entry point and every call on an effect answers one of these. */
typedef int32_t OrvaneAAXResult;

enum
{
    kOrvaneAAX_Success                  =   0,
    kOrvaneAAX_ErrorNullArgument        =  -1, /* a required pointer argument was NULL */
    kOrvaneAAX_ErrorNotStarted          =  -2, /* ACFStartup has not been called */
    kOrvaneAAX_ErrorRegistrationFailed  =  -3, /* the effect description could not be built */
    kOrvaneAAX_ErrorNotRegistered       =  -4, /* no registered effect has that identifier */
    kOrvaneAAX_ErrorNotImplemented      =  -5, /* the module does not offer this */
    kOrvaneAAX_ErrorBusy                =  -6, /* effects or editor views are still alive */
    kOrvaneAAX_ErrorUnsupportedLayout   =  -7, /* the effect does not accept these stem formats */
    kOrvaneAAX_ErrorUnknownParameter    =  -8,
    kOrvaneAAX_ErrorInvalidValue        =  -9, /* a value outside its allowed range, or not finite */
    kOrvaneAAX_ErrorUnknownChunk        = -10,
    kOrvaneAAX_ErrorBufferTooSmall      = -11,
    kOrvaneAAX_ErrorException           = -12  /* the plug-in threw; nothing was changed by the host */
};

//==============================================================================
/* Stem formats: a channel layout of one side of an effect. The upper 16 bits number the
   layout, the lower 16 bits give its channel count. */
enum
{
    kOrvaneAAX_StemFormat_None       = 0,
    kOrvaneAAX_StemFormat_Mono       = (0  << 16) | 1,
    kOrvaneAAX_StemFormat_Stereo     = (1  << 16) | 2,
    kOrvaneAAX_StemFormat_LCR        = (2  << 16) | 3,
    kOrvaneAAX_StemFormat_LCRS       = (3  << 16) | 4,
    kOrvaneAAX_StemFormat_Quad       = (4  << 16) | 4,
    kOrvaneAAX_StemFormat_5_0        = (5  << 16) | 5,
    kOrvaneAAX_StemFormat_5_1        = (6  << 16) | 6,
    kOrvaneAAX_StemFormat_6_0        = (7  << 16) | 6,
    kOrvaneAAX_StemFormat_6_1        = (8  << 16) | 7,
    kOrvaneAAX_StemFormat_7_0_SDDS   = (9  << 16) | 7,
    kOrvaneAAX_StemFormat_7_1_SDDS   = (10 << 16) | 8,
    kOrvaneAAX_StemFormat_7_0_DTS    = (11 << 16) | 7,
    kOrvaneAAX_StemFormat_7_1_DTS    = (12 << 16) | 8,
    kOrvaneAAX_StemFormat_7_0_2      = (13 << 16) | 9,
    kOrvaneAAX_StemFormat_7_1_2      = (14 << 16) | 10,
    kOrvaneAAX_StemFormat_Ambisonic1 = (15 << 16) | 4,
    kOrvaneAAX_StemFormat_Ambisonic2 = (16 << 16) | 9,
    kOrvaneAAX_StemFormat_Ambisonic3 = (17 << 16) | 16,
    kOrvaneAAX_StemFormat_5_0_2      = (18 << 16) | 7,
    kOrvaneAAX_StemFormat_5_1_2      = (19 << 16) | 8,
    kOrvaneAAX_StemFormat_5_0_4      = (20 << 16) | 9,
    kOrvaneAAX_StemFormat_5_1_4      = (21 << 16) | 10,
    kOrvaneAAX_StemFormat_7_0_4      = (22 << 16) | 11,
    kOrvaneAAX_StemFormat_7_1_4      = (23 << 16) | 12,
    kOrvaneAAX_StemFormat_7_0_6      = (24 << 16) | 13,
    kOrvaneAAX_StemFormat_7_1_6      = (25 << 16) | 14,
    kOrvaneAAX_StemFormat_9_0_4      = (26 << 16) | 13,
    kOrvaneAAX_StemFormat_9_1_4      = (27 << 16) | 14,
    kOrvaneAAX_StemFormat_9_0_6      = (28 << 16) | 15,
    kOrvaneAAX_StemFormat_9_1_6      = (29 << 16) | 16,
    kOrvaneAAX_StemFormat_Ambisonic4 = (30 << 16) | 25,
    kOrvaneAAX_StemFormat_Ambisonic5 = (31 << 16) | 36,
    kOrvaneAAX_StemFormat_Ambisonic6 = (32 << 16) | 49,
    kOrvaneAAX_StemFormat_Ambisonic7 = (33 << 16) | 64
};

#define ORVANE_AAX_STEM_FORMAT_CHANNEL_COUNT(format) ((int32_t) ((format) & 0xffff))

//==============================================================================
/* Numbered properties of a component descriptor. */
enum
{
    kOrvaneAAX_Property_ManufacturerID            = 11,
    kOrvaneAAX_Property_ProductID                 = 12,
    kOrvaneAAX_Property_NativePlugInID            = 13,
    kOrvaneAAX_Property_AudioSuitePlugInID        = 14,
    kOrvaneAAX_Property_InputStemFormat           = 51,
    kOrvaneAAX_Property_OutputStemFormat          = 52,
    kOrvaneAAX_Property_CanBypass                 = 60,
    kOrvaneAAX_Property_HostSuppliesGenericEditor = 151,
    kOrvaneAAX_Property_MultiMonoSupport          = 304,
    kOrvaneAAX_Property_ObservesTransportState    = 309
};

/* Procedures that an effect description names. */
enum
{
    kOrvaneAAX_Procedure_CreateEffectGUI        = 1,
    kOrvaneAAX_Procedure_CreateEffectParameters = 2
};

//==============================================================================
/* What the host offers the module. Both members may be NULL: messages then go to stderr. */
typedef struct OrvaneAAXHostServices
{
    void* context;
    void (*log) (void* context, const char* message);
} OrvaneAAXHostServices;

//==============================================================================
/* The registered description, as ACFRegisterPlugin hands it to the host. It stays valid until
   the next successful ACFRegisterPlugin or ACFShutdown; a registration that fails leaves the
   previous one registered. The class factories of a replaced registration, and its description,
   stay valid for as long as effects or editor views made through them are alive. */
typedef struct OrvaneAAXProperty
{
    int32_t id;
    int32_t value;
} OrvaneAAXProperty;

typedef struct OrvaneAAXComponentDescription
{
    const OrvaneAAXProperty* properties; /* in the order the client added them */
    int32_t numProperties;
} OrvaneAAXComponentDescription;

typedef struct OrvaneAAXProcedure
{
    int32_t id;        /* kOrvaneAAX_Procedure_... */
    const void* procedure;
} OrvaneAAXProcedure;

typedef struct OrvaneAAXEffectDescription
{
    const char* identifier;
    const char* const* names;
    int32_t numNames;
    uint32_t categories;
    const OrvaneAAXProcedure* procedures;
    int32_t numProcedures;
    const OrvaneAAXComponentDescription* components;
    int32_t numComponents;
} OrvaneAAXEffectDescription;

typedef struct OrvaneAAXPluginDefinition
{
    const char* manufacturerName;
    const char* const* packageNames;
    int32_t numPackageNames;
    uint32_t packageVersion;
    const OrvaneAAXEffectDescription* effects;
    int32_t numEffects;
} OrvaneAAXPluginDefinition;

//==============================================================================
/* Effect instances and their editor views, created through a class factory. */
typedef struct OrvaneAAXEffect OrvaneAAXEffect;
typedef struct OrvaneAAXEffectGUI OrvaneAAXEffectGUI;

typedef struct OrvaneAAXEffectSetup
{
    int32_t inputStemFormat;
    int32_t outputStemFormat;
    double sampleRate;
    int32_t maximumBlockSize; /* longer blocks are processed in slices of this size */
} OrvaneAAXEffectSetup;

typedef struct OrvaneAAXClassFactory OrvaneAAXClassFactory;

struct OrvaneAAXClassFactory
{
    const void* context; /* the stand-in's own; hosts leave it alone */

    OrvaneAAXResult (*createEffect) (const OrvaneAAXClassFactory* self, OrvaneAAXEffect** effect);
    void (*destroyEffect) (OrvaneAAXEffect* effect);

    /* Picks the layout and prepares for processing; may be called again to change them. */
    OrvaneAAXResult (*initialise) (OrvaneAAXEffect* effect, const OrvaneAAXEffectSetup* setup);

    /* Parameters, by the identifiers that getParameterID lists; values are normalised, 0 to 1. */
    int32_t (*getNumParameters) (const OrvaneAAXEffect* effect);
    const char* (*getParameterID) (const OrvaneAAXEffect* effect, int32_t index);   /* NULL when out of range */
    const char* (*getParameterName) (const OrvaneAAXEffect* effect, int32_t index); /* NULL when out of range */
    OrvaneAAXResult (*getParameterValue) (const OrvaneAAXEffect* effect, const char* parameterID, double* normalisedValue);
    OrvaneAAXResult (*setParameterValue) (OrvaneAAXEffect* effect, const char* parameterID, double normalisedValue);

    /* Saved state, as numbered chunks of bytes. */
    int32_t (*getNumChunks) (const OrvaneAAXEffect* effect);
    OrvaneAAXResult (*getChunkID) (const OrvaneAAXEffect* effect, int32_t index, uint32_t* chunkID);
    OrvaneAAXResult (*getChunkSize) (OrvaneAAXEffect* effect, uint32_t chunkID, uint32_t* size);
    OrvaneAAXResult (*getChunk) (OrvaneAAXEffect* effect, uint32_t chunkID, void* data, uint32_t capacity, uint32_t* size);
    OrvaneAAXResult (*setChunk) (OrvaneAAXEffect* effect, uint32_t chunkID, const void* data, uint32_t size);

    /* One block: inputs and outputs hold as many channels as the initialised stem formats and may
       be the same buffers. Before a successful initialise it leaves the buffers untouched. */
    void (*process) (OrvaneAAXEffect* effect, const float* const* inputs, float* const* outputs, int32_t numSamples);

    /* The effect's own editor. openView shows it inside the host's window; a view that is open
       in another window moves to the new one and leaves nothing in the old. closeView takes it out
       of its window; the host closes the view before it destroys that window. */
    OrvaneAAXResult (*createGUI) (const OrvaneAAXClassFactory* self, OrvaneAAXEffect* effect, OrvaneAAXEffectGUI** gui);
    void (*destroyGUI) (OrvaneAAXEffectGUI* gui);
    OrvaneAAXResult (*getViewSize) (const OrvaneAAXEffectGUI* gui, int32_t* width, int32_t* height);
    OrvaneAAXResult (*openView) (OrvaneAAXEffectGUI* gui, void* nativeParentWindow);
    void (*closeView) (OrvaneAAXEffectGUI* gui);
};

//==============================================================================
/* The module's entry points. */
ORVANE_AAX_EXPORT OrvaneAAXResult ACFStartup (const OrvaneAAXHostServices* host);
ORVANE_AAX_EXPORT OrvaneAAXResult ACFShutdown (void);
ORVANE_AAX_EXPORT OrvaneAAXResult ACFRegisterPlugin (const OrvaneAAXPluginDefinition** definition);
ORVANE_AAX_EXPORT OrvaneAAXResult ACFRegisterComponent (void);
ORVANE_AAX_EXPORT OrvaneAAXResult ACFGetClassFactory (const char* effectIdentifier, const OrvaneAAXClassFactory** factory);
ORVANE_AAX_EXPORT OrvaneAAXResult ACFCanUnloadNow (void);
ORVANE_AAX_EXPORT OrvaneAAXResult ACFGetSDKVersion (uint64_t* version);

/* The same, as pointer types for hosts that look them up with dlsym. */
typedef OrvaneAAXResult (*OrvaneAAXStartupFunction) (const OrvaneAAXHostServices*);
typedef OrvaneAAXResult (*OrvaneAAXShutdownFunction) (void);
typedef OrvaneAAXResult (*OrvaneAAXRegisterPluginFunction) (const OrvaneAAXPluginDefinition**);
typedef OrvaneAAXResult (*OrvaneAAXRegisterComponentFunction) (void);
typedef OrvaneAAXResult (*OrvaneAAXGetClassFactoryFunction) (const char*, const OrvaneAAXClassFactory**);
typedef OrvaneAAXResult (*OrvaneAAXCanUnloadNowFunction) (void);
typedef OrvaneAAXResult (*OrvaneAAXGetSDKVersionFunction) (uint64_t*);

#ifdef __cplusplus
} /* extern "C" */
#endif
