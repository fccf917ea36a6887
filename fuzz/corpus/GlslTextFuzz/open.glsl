#vertexprogram(:base
#fragmentprogram
x