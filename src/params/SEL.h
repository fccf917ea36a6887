#pragma once

#include "core/CreatorRegistry.h"
#include "core/Function.h"

#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Core {

// A function of time given as an expression text over "time". The text is
// parsed once into a tree of nodes that each own their children; evaluating
// walks the tree and allocates nothing.
class SEL : public Function {
public:
    // Deepest nesting of parentheses, calls, conditionals and comparisons a
    // text may hold; parsing and evaluating recurse once per level.
    static constexpr int kMaxDepth = 512;

    using UnaryFunction = float (*)(float);

    class AST {
    public:
        AST() = default;
        AST(const AST&) = delete;
        AST& operator=(const AST&) = delete;
        virtual ~AST() = default;
        virtual float evaluate() const = 0;

        // Where a leaf's value lies, so that its parent reads it without a
        // call; null for every node that computes.
        const float* source() const { return m_source; }

        // One operator over two leaves, which the parent computes in place
        // of a call; op is 0 for every other node.
        struct LeafPair {
            char op = 0;
            const float* left = nullptr;
            const float* right = nullptr;
        };
        const LeafPair& leafPair() const { return m_pair; }
        static float apply(char op, float a, float b)
        {
            switch (op) {
            case '+':
                return b + a;
            case '-':
                return a - b;
            case '<':
                return a <= b ? 1.0f : 0.0f;
            case '*':
                return a * b;
            case '/':
                return b == 0.0f ? 0.0f : a / b;
            case '^':
                return static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b)));
            default:
                return static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(b)));
            }
        }

    protected:
        const float* m_source = nullptr;
        AST::LeafPair m_pair;
    };

    // A child node, read directly when it is a leaf or a leaf pair.
    class Operand {
    public:
        explicit Operand(std::unique_ptr<AST> node)
            : m_node(std::move(node)), m_source(m_node->source()), m_pair(m_node->leafPair()) {}
        float value() const
        {
            if (m_source)
                return *m_source;
            if (m_pair.op)
                return AST::apply(m_pair.op, *m_pair.left, *m_pair.right);
            return m_node->evaluate();
        }
        const float* source() const { return m_source; }
        const AST::LeafPair& leafPair() const { return m_pair; }
        std::unique_ptr<AST> release()
        {
            m_source = nullptr;
            m_pair = AST::LeafPair();
            return std::move(m_node);
        }

    private:
        std::unique_ptr<AST> m_node;
        const float* m_source;
        AST::LeafPair m_pair;
    };

    // The operators of the lowest binding level: + - <=.
    class Expr : public AST {};

    // A chain of operands joined by '+' and '-'. The operators group to the
    // right: a - b - c is a - (b - c). Kept flat, so a long chain costs
    // neither recursion nor a call per operator.
    class AddExpr : public Expr {
    public:
        // ops[i] joins operands[i] to the rest of the chain after it.
        AddExpr(std::vector<Operand> operands, std::string ops);
        float evaluate() const override;

    private:
        std::vector<Operand> m_operands;
        std::string m_ops;
    };

    // "<=": 1 when left <= right, else 0.
    class BoolExpr : public Expr {
    public:
        BoolExpr(std::unique_ptr<AST> left, std::unique_ptr<AST> right);
        float evaluate() const override;

    private:
        Operand m_left;
        Operand m_right;
    };

    // A chain of atoms joined by '*', '/', '^' and '%', grouping to the
    // right like the sums: 2 ^ 3 * 2 is 2 ^ 6.
    class Term : public AST {
    public:
        Term(std::vector<Operand> operands, std::string ops);
        float evaluate() const override;

    private:
        std::vector<Operand> m_operands;
        std::string m_ops;
    };

    class Atom : public AST {};

    class IfAtom : public Atom {
    public:
        IfAtom(std::unique_ptr<AST> condition, std::unique_ptr<AST> then,
               std::unique_ptr<AST> otherwise)
            : m_condition(std::move(condition)), m_then(std::move(then)),
              m_else(std::move(otherwise)) {}
        float evaluate() const override;

    private:
        Operand m_condition;
        Operand m_then;
        Operand m_else;
    };

    class CallAtom : public Atom {
    public:
        CallAtom(UnaryFunction function, std::unique_ptr<AST> argument)
            : m_function(function), m_argument(std::move(argument)) {}
        float evaluate() const override;

    private:
        UnaryFunction m_function;
        Operand m_argument;
    };

    // Parentheses; read through by the parent where the inside is a leaf
    // or a leaf pair.
    class ExprAtom : public Atom {
    public:
        explicit ExprAtom(std::unique_ptr<AST> expression) : m_expression(std::move(expression))
        {
            m_source = m_expression.source();
            m_pair = m_expression.leafPair();
        }
        float evaluate() const override;

    private:
        Operand m_expression;
    };

    class Constant : public Atom {
    public:
        explicit Constant(float value) : m_value(value) { m_source = &m_value; }
        float evaluate() const override;
        float value() const { return m_value; }
        void setValue(float value) { m_value = value; }

    private:
        float m_value;
    };

    // Reads a constant of the owning SEL's identifier table.
    class Identifier : public Atom {
    public:
        explicit Identifier(const Constant& constant) : m_constant(&constant)
        {
            m_source = constant.source();
        }
        float evaluate() const override;

    private:
        const Constant* m_constant;
    };

    SEL();
    // The tree points into this object's own identifier table.
    SEL(const SEL&) = delete;
    SEL& operator=(const SEL&) = delete;
    ~SEL() override;

    // Ignores an empty text. A text that fails to parse throws
    // std::runtime_error and leaves the previous text and tree in place.
    void setExpression(const std::string& text);
    const std::string& expression() const { return m_expression; }

    // 0 without a parsed expression.
    float evaluate(float t) override;

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // The tokenizer and the parser over the stored text.
    void resetPosition() { m_position = 0; }
    std::string nextToken();
    std::string peekToken();
    bool peekIs(const std::string& text);
    void expect(const std::string& text);
    std::unique_ptr<AST> parseExpression();
    std::unique_ptr<AST> parseTerm();
    std::unique_ptr<AST> parseAtom();

private:
    const Constant& identifier(const std::string& name) const;

    std::map<std::string, std::unique_ptr<Constant>> m_identifiers;
    std::string m_expression;
    std::unique_ptr<AST> m_tree;
    std::size_t m_position = 0;
    Constant* m_time = nullptr;
    int m_depth = 0;
};

using SELCreator = TypedCreator<SEL>;

}
