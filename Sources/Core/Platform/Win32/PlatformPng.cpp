// PNG files through the Windows Imaging Component.
#include "Core/Platform/PlatformPng.h"

#include "Win32Private.h"

#include <windows.h>
#include <wincodec.h>

#include <vector>

namespace qor::platform {

namespace {

// Releases a COM interface when it goes out of scope.
template <class T>
class CComRef {
public:
    CComRef() = default;
    ~CComRef()
    {
        if (m_pointer)
            m_pointer->Release();
    }
    // Copying is forbidden because two owners would release the same reference twice.
    CComRef(const CComRef&) = delete;
    CComRef& operator=(const CComRef&) = delete;
    // Gives a creating call the place to store its new reference. Use it only while the pointer is
    // null, since an overwritten reference would not be released.
    T** out() { return &m_pointer; }
    T* operator->() const { return m_pointer; }
    T* get() const { return m_pointer; }

private:
    T* m_pointer = nullptr;
};

// Takes 4-byte pixels, top row first, and writes them as 24-bit BGR. The first failing step
// returns its HRESULT, and the CComRef locals release what was made so far.
HRESULT encode(const CString& path, int32_t width, int32_t height, int32_t stride, const uint8_t* pixels)
{
    CComRef<IWICImagingFactory> factory;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(factory.out()));
    if (FAILED(result))
        return result;
    CComRef<IWICStream> stream;
    if (FAILED(result = factory->CreateStream(stream.out())))
        return result;
    const CString widePath = win32::wideCopy(path);
    if (FAILED(result = stream->InitializeFromFilename(win32::wideText(widePath), GENERIC_WRITE)))
        return result;
    CComRef<IWICBitmapEncoder> encoder;
    if (FAILED(result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())))
        return result;
    if (FAILED(result = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)))
        return result;
    CComRef<IWICBitmapFrameEncode> frame;
    if (FAILED(result = encoder->CreateNewFrame(frame.out(), nullptr)))
        return result;
    if (FAILED(result = frame->Initialize(nullptr)))
        return result;
    if (FAILED(result = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))))
        return result;
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (FAILED(result = frame->SetPixelFormat(&format)))
        return result;
    // SetPixelFormat may replace the requested format with one the encoder supports. The rows
    // below are laid out for 24-bit BGR only, so another format has to stop here.
    if (!IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
        return E_FAIL;
    const UINT rowBytes = static_cast<UINT>(width) * 3;
    std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        // The stride is the source row length in bytes and may exceed 4 * width; the output rows
        // are packed, so a width of 5 gives 15 bytes.
        const uint8_t* in = pixels + static_cast<size_t>(y) * stride;
        uint8_t* out = rows.data() + static_cast<size_t>(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            // Three bytes are kept in their order and the fourth is dropped: pixel 2 moves from
            // bytes 8 to 10 into bytes 6 to 8.
            out[3 * x] = in[4 * x];
            out[3 * x + 1] = in[4 * x + 1];
            out[3 * x + 2] = in[4 * x + 2];
        }
    }
    if (FAILED(result = frame->WritePixels(static_cast<UINT>(height), rowBytes, static_cast<UINT>(rows.size()),
                                           rows.data())))
        return result;
    // The frame has to be committed before the encoder, whose own commit completes the file.
    if (FAILED(result = frame->Commit()))
        return result;
    return encoder->Commit();
}

} // namespace

uint32_t writePngFile(const CString& path, int32_t width, int32_t height, int32_t stride, const uint8_t* pixels)
{
    // Fails if the thread already uses COM in another threading mode. COM is usable then too, so
    // encoding goes ahead regardless.
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HRESULT result = encode(path, width, height, stride, pixels);
    // Each successful initialisation, including S_FALSE for a repeated one, needs its own
    // CoUninitialize. By now encode has returned, so its COM references are already released.
    if (SUCCEEDED(initialised))
        CoUninitialize();
    return SUCCEEDED(result) ? 0 : static_cast<uint32_t>(result);
}

} // namespace qor::platform
