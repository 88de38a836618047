#pragma once
// The editor's one-shot batch jobs: construct, init, (fill the parameter), setParam, start once,
// read the results, destroy. They run on the main thread inside the handler that starts them.

class ProcessorBase {
public:
    // The root of parameter objects; a bare one serves processors that need none.
    class ParamBase {
    public:
        virtual ~ParamBase() = default;
    };

    virtual ~ProcessorBase() = default;
    virtual bool init() { return true; }
    virtual ParamBase* getParam() { return m_pParam; }
    // Stores the parameter (not owned).
    virtual void setParam(ParamBase* param) { m_pParam = param; }
    virtual void start() {}

protected:
    ParamBase* m_pParam = nullptr;
};
